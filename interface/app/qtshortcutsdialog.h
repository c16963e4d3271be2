// qtShortcutsDialog: the keyboard-shortcut editor. Changes go straight to the shared menu
// actions; the dialog has no Cancel, and its copies of the two maps only serve look-ups.
#pragma once

#include "interface/app/shortcutoverrides.h"

#include <QDialog>

#include <string>

class QKeySequenceEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QResizeEvent;
class QShowEvent;

// The command a row of the list stands for: its text up to the first " [".
std::string shortcutRowCommand(const QString& rowText);
// The row text: the command, and " [shortcut]" in native text when it has one.
QString shortcutRowText(const std::string& command, const QKeySequence& shortcut);

class qtShortcutsDialog : public QDialog {
public:
    qtShortcutsDialog(QWidget* parent, const CommandActions& actions,
                      const CommandShortcuts& defaults);

    void selectionChanged();
    void assignEnteredSequence();
    void clearSelectedShortcut();
    void resetSelectedShortcut();
    void resetAllShortcuts();
    void refreshList();
    void layoutWidgets();

    QListWidget* commandList = nullptr;
    QPushButton* setEmptyButton = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* resetAllButton = nullptr;
    QLabel* hintLabel = nullptr;
    QKeySequenceEdit* sequenceEdit = nullptr;
    CommandActions actions;
    CommandShortcuts defaults;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The action of the current row, or null (no row, or a name that resolves to nothing).
    QAction* currentAction(std::string* name = nullptr) const;
};
