/*
 * Lets the user view and change the shortcuts of a set of named actions. Each list row holds a
 * command name and its current shortcut, and the name is parsed back out of the row text to find
 * the action, so no separate row index is kept. Selecting a row loads its shortcut into the key
 * editor, and finishing an entry there asks before assigning it. Changes go straight to the
 * QAction objects, after which the list is rebuilt from them. Widgets are placed by hand on resize
 * and show.
 */
#include "interface/app/qtshortcutsdialog.h"

#include "std_core/qt/dialogs.h"

#include <QAction>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace {

constexpr int kPreferredWidth = 420; // also the minimum width
constexpr int kPreferredHeight = 600;
constexpr int kEditWidth = 90;
constexpr int kEditHeight = 20;
constexpr int kListInset = 5;      // the list from the left and right edges
constexpr int kHintInset = 30;     // the hint from each side
constexpr int kHintTop = 20;       // below the list
constexpr int kEditTop = 5;        // below the hint
constexpr int kButtonGap = 10;     // between the editor and the buttons, and between buttons
// The gaps are 20 + 5 + 10 + 10 = 45, which leaves 20 pixels under Reset All. A change to one of
// those gaps must be made here too.
constexpr int kBottomReserve = 65; // the gaps above, plus the space under the last button

// Shared by the code that builds a row and the code that parses it, so the two stay in step. A
// command name must not contain it, or the lookup would get a shortened name.
const QString& rowSeparator() {
    static const QString s = QStringLiteral(" [");
    return s;
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

std::string quotedName(const std::string& name) {
    return "\"" + messageTextEscaped(name) + "\"";
}

// No layout manager sizes these buttons, so each takes its size hint here; layoutWidgets()
// computes positions from these sizes.
QPushButton* dialogButton(QWidget* parent, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->adjustSize();
    return button;
}

} // namespace

// Takes what stands before the first separator: "Save [Ctrl+S]" gives "Save", and a row without a
// shortcut gives its whole text. Keeping empty parts means the split has at least one element, so
// first() is valid even for an empty row.
std::string shortcutRowCommand(const QString& rowText) {
    return utf8(rowText.split(rowSeparator(), Qt::KeepEmptyParts).first());
}

QString shortcutRowText(const std::string& command, const QKeySequence& shortcut) {
    QString text = QString::fromStdString(command);
    if (!shortcut.isEmpty())
        text += rowSeparator() + shortcut.toString(QKeySequence::NativeText) + ']';
    return text;
}

qtShortcutsDialog::qtShortcutsDialog(QWidget* parent, const CommandActions& actions,
                                     const CommandShortcuts& defaults)
    : QDialog(parent), actions(actions), defaults(defaults) {
    // The dialog is still hidden, so Qt holds back the resize event until it is shown.
    // layoutWidgets() therefore does not run before the child widgets exist.
    resize(kPreferredWidth, kPreferredHeight);
    setMinimumWidth(kPreferredWidth);
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));

    commandList = new QListWidget(this);
    connect(commandList, &QListWidget::itemSelectionChanged, this, [this] { selectionChanged(); });

    sequenceEdit = new QKeySequenceEdit(this);
    const QString sheet =
        styleSheet() + QStringLiteral("QScrollBar {background:none; background-color: transparent;}"
                                      "QListWidget {border:none;}"
                                      "QKeySequenceEdit {border:none;}"
                                      "QLineEdit {border:none; qproperty-alignment: AlignCenter; "
                                      "background-color: transparent; color:#808080; }");
    commandList->verticalScrollBar()->setStyleSheet(sheet);
    commandList->setStyleSheet(sheet);
    sequenceEdit->setStyleSheet(sheet);
    sequenceEdit->setFixedSize(kEditWidth, kEditHeight);
    // The editor's own inner layout, which holds its line edit.
    if (sequenceEdit->layout()) sequenceEdit->layout()->setAlignment(Qt::AlignCenter);
    connect(sequenceEdit, &QKeySequenceEdit::editingFinished, this,
            [this] { assignEnteredSequence(); });

    resetAllButton = dialogButton(this, QStringLiteral("Reset All"));
    resetButton = dialogButton(this, QStringLiteral("&Reset"));
    setEmptyButton = dialogButton(this, QStringLiteral("Set Empty"));
    connect(resetAllButton, &QPushButton::clicked, this, [this] { resetAllShortcuts(); });
    connect(resetButton, &QPushButton::clicked, this, [this] { resetSelectedShortcut(); });
    connect(setEmptyButton, &QPushButton::clicked, this, [this] { clearSelectedShortcut(); });

    hintLabel = new QLabel(
        QStringLiteral("Select a command and press its new shortcut, or use the buttons below."),
        this);
    hintLabel->setWordWrap(true);
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setStyleSheet(QStringLiteral("color:#808080;"));

    refreshList();
    layoutWidgets();
}

// Null when no row is current or its name is not in the map. The name is written only on success,
// so callers must check the action first.
QAction* qtShortcutsDialog::currentAction(std::string* name) const {
    const QListWidgetItem* item = commandList->currentItem();
    if (!item) return nullptr;
    const std::string command = shortcutRowCommand(item->text());
    const auto found = actions.find(command);
    if (found == actions.end()) return nullptr;
    if (name) *name = command;
    return found->second;
}

// Focus moves to the editor so that the next key press is recorded as the new shortcut without
// another click.
void qtShortcutsDialog::selectionChanged() {
    QAction* action = currentAction();
    if (!action) return;
    sequenceEdit->setKeySequence(action->shortcut());
    sequenceEdit->setFocus();
}

// Runs when the editor finishes a sequence. An empty entry is ignored here; removing a shortcut
// goes through clearSelectedShortcut().
void qtShortcutsDialog::assignEnteredSequence() {
    const QList<QListWidgetItem*> selected = commandList->selectedItems();
    const QKeySequence entered = sequenceEdit->keySequence();
    if (selected.isEmpty() || entered.isEmpty()) return;
    const std::string name = shortcutRowCommand(selected.first()->text());
    const auto found = actions.find(name);
    if (found == actions.end() || !found->second) return;
    QAction* action = found->second;

    // Every other holder goes, not only the first: two holders would leave Qt firing neither.
    std::vector<QAction*> holders;
    std::string firstHolder;
    for (const auto& [other, otherAction] : actions) {
        if (!otherAction || otherAction == action) continue;
        const QKeySequence held = otherAction->shortcut();
        // Only an identical sequence counts as a conflict. Actions without a shortcut are skipped
        // and so are never listed as holders.
        if (held.isEmpty() || held != entered) continue;
        if (holders.empty()) firstHolder = other;
        holders.push_back(otherAction);
    }
    const std::string keys = messageTextEscaped(utf8(entered.toString(QKeySequence::NativeText)));
    const std::string question =
        holders.empty()
            ? "Do you want to assign the shortcut " + keys + " to " + quotedName(name) + "?"
            : "The shortcut " + keys + " is already assigned to " + quotedName(firstHolder) +
                  ". Do you want to reassign it to " + quotedName(name) + "?";
    // Only Assign assigns: a box closed without a click counts as Cancel.
    if (showMessageBoxStd(this, question, {"Assign", "Cancel"}) != 0) return;
    // Nothing is changed until the question is answered, so Cancel leaves all shortcuts as they
    // were. The old holders are cleared along with the assignment, leaving the sequence with one
    // action in the map.
    for (QAction* holder : holders) holder->setShortcut(QKeySequence());
    action->setShortcut(entered);
    refreshList();
}

void qtShortcutsDialog::clearSelectedShortcut() {
    QAction* action = currentAction();
    if (!action) return;
    action->setShortcut(QKeySequence());
    refreshList();
}

// A command with no entry in the defaults ends up with no shortcut.
void qtShortcutsDialog::resetSelectedShortcut() {
    std::string name;
    QAction* action = currentAction(&name);
    if (!action) return;
    const auto standard = defaults.find(name);
    action->setShortcut(standard != defaults.end() ? standard->second : QKeySequence());
    refreshList();
}

void qtShortcutsDialog::resetAllShortcuts() {
    if (showMessageBoxStd(this, "Do you want to reset all keyboard shortcuts to their defaults?",
                          {"Reset All", "Cancel"}) != 0)
        return;
    for (const auto& [name, action] : actions) {
        if (!action) continue;
        const auto standard = defaults.find(name);
        action->setShortcut(standard != defaults.end() ? standard->second : QKeySequence());
    }
    refreshList();
    // Must follow refreshList(), which reselects the row and thereby loads its shortcut into the
    // editor again.
    sequenceEdit->clear();
}

// Rebuilds the rows from the actions, so it must be called after a shortcut changes. The row
// number is saved first because clear() deletes the items; item pointers taken earlier are invalid
// afterwards.
void qtShortcutsDialog::refreshList() {
    const int row = commandList->currentRow();
    commandList->clear();
    for (const auto& [name, action] : actions)
        if (action) commandList->addItem(shortcutRowText(name, action->shortcut()));
    // The same number still means the same command, as changing shortcuts neither adds nor removes
    // rows. Selecting it runs selectionChanged(), which updates the editor. Initially the row is
    // -1 and nothing is selected.
    if (row >= 0 && row < commandList->count()) commandList->setCurrentRow(row);
}

void qtShortcutsDialog::layoutWidgets() {
    const int W = width();
    const int H = height();
    const int hintWidth = std::max(1, W - 2 * kHintInset);
    hintLabel->setFixedWidth(hintWidth);
    // The wrapped text's height depends on its width, so the width is fixed first; the list then
    // gets what the hint leaves over.
    hintLabel->resize(hintWidth, std::max(0, hintLabel->heightForWidth(hintWidth)));

    // With a height of 600, buttons of 24, a hint of 32 and an editor of 20, the list gets 600 -
    // (48 + 32 + 20 + 65) = 435. The hint then starts at 455, the editor at 492, the button pair
    // at 522 and Reset All at 556, ending at 580.
    const int list = H - (2 * resetButton->height() + hintLabel->height() + sequenceEdit->height() +
                          kBottomReserve);
    commandList->resize(W - 2 * kListInset, std::max(0, list));
    commandList->move(kListInset, 0);
    hintLabel->move(W / 2 - hintLabel->width() / 2, list + kHintTop);

    const int editTop = list + kHintTop + hintLabel->height() + kEditTop;
    sequenceEdit->move(W / 2 - sequenceEdit->width() / 2, editTop);

    // The two buttons are centred as one block: widths of 75 and 75 make 160 with the gap, so at a
    // dialog width of 420 they span 130 to 290. Reset All is made at least as wide, to line up
    // beneath them.
    const int pair = setEmptyButton->width() + resetButton->width() + kButtonGap;
    const int buttonTop = editTop + sequenceEdit->height() + kButtonGap;
    setEmptyButton->move(W / 2 - pair / 2, buttonTop);
    resetButton->move(setEmptyButton->x() + setEmptyButton->width() + kButtonGap, buttonTop);

    resetAllButton->setMinimumWidth(pair);
    resetAllButton->resize(std::max(resetAllButton->width(), pair), resetAllButton->height());
    resetAllButton->move(W / 2 - resetAllButton->width() / 2,
                         buttonTop + resetButton->height() + kButtonGap);
}

void qtShortcutsDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutWidgets();
}

// Fonts and style sheets are in effect by the time the dialog is shown and can alter the hint's
// height, so the positions are computed again.
void qtShortcutsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    layoutWidgets();
}
