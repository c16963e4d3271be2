// The drop-down row of a choice setting. While the list is open, the entry under the mouse is
// written into the parameter as a preview; choosing puts the kept value back before announcing,
// so the undo step holds the value from before the preview, and closing without a choice
// restores it.
#pragma once

#include "interface/widgets/qteffectwidget.h"

class QComboBox;
class QLabel;

class qtEffectWidgetDropdown : public qtEffectWidget {
    Q_OBJECT
public:
    // Free: the owner fills the combo box and reads it on choiceChanged.
    qtEffectWidgetDropdown(QWidget* parent, const QString& caption);
    // A TYPE_CHOICE parameter; building the row emits nothing.
    qtEffectWidgetDropdown(QWidget* parent, QMParameter* choice);
    // Detaches the list's close check, which reads this row while its children are hidden.
    ~qtEffectWidgetDropdown() override;

    void layoutForWidth(int width) override;
    // May emit the choice signals when the index differs from the shown one.
    void reloadFromParameter() override;

    int spacing = 10;
    int comboHeight = 26;
    int lastIndex = -1;
    QComboBox* comboBox = nullptr;
    QLabel* label = nullptr;

signals:
    void aboutToChange();
    void choiceChanged();
    void choicePreviewChanged();

private:
    void build(const QString& caption);
    void previewHighlighted(int index);
    void choose(int index);
    // Runs after the pop-up closed: a preview that no choice followed is taken back.
    void endPreview();

    bool previewPending = false;
};
