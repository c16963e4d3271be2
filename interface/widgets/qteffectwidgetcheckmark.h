// The check-mark row of an on/off setting: the check image first, its caption after it. A press
// on the caption toggles the setting as a press on the image does.
#pragma once

#include "interface/widgets/qteffectwidget.h"

class QLabel;
class qtImageButton;

class qtEffectWidgetCheckmark : public qtEffectWidget {
    Q_OBJECT
public:
    // Free: the button's clicks are forwarded as checkToggled; the owner reads button->checked.
    qtEffectWidgetCheckmark(QWidget* parent, const QString& caption, bool checked);
    // A TYPE_BOOL parameter.
    qtEffectWidgetCheckmark(QWidget* parent, QMParameter* flag);

    void layoutForWidth(int width) override;
    // Shows and, in a bound row, writes the state; emits nothing.
    void setChecked(bool on);

    int spacing = 4;
    qtImageButton* button = nullptr;
    QLabel* label = nullptr;

signals:
    void aboutToChange();
    void checkToggled();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void build(const QString& caption, bool checked);
};
