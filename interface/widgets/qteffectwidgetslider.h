// The value-slider row of a real setting shown as a slider. The slider announces each press or
// wheel burst once (editingStarted) and then writes on every move.
#pragma once

#include "interface/widgets/qteffectwidget.h"

class QLabel;
class qtSlider;

class qtEffectWidgetSlider : public qtEffectWidget {
    Q_OBJECT
public:
    // Free: the owner sets the slider's range and value and reads value on sliderChanged.
    qtEffectWidgetSlider(QWidget* parent, const QString& caption);
    // A TYPE_DOUBLE parameter; its limits are the slider's range whether or not they are set.
    qtEffectWidgetSlider(QWidget* parent, QMParameter* number);

    void layoutForWidth(int width) override;

    int spacing = 4;
    qtSlider* slider = nullptr;
    QLabel* label = nullptr;

signals:
    void editingStarted();
    void sliderChanged();

private:
    void build(const QString& caption);
};
