/*
 * Couples a slider with a caption and, for a parameter row, writes each reported slider value into
 * the parameter before passing the signal on. Both constructors share build, which creates the
 * children and forwards editingStarted; they differ in who handles sliderChanged. A free row only
 * relays it to the owner.
 */
#include "interface/widgets/qteffectwidgetslider.h"

#include "interface/widgets/mousewheelwidgetadjustmentguard.h"
#include "interface/widgets/qtslider.h"
#include "interface/widgets/qtstackablewidget.h"
#include "std_core/data/qmassert.h"
#include "std_core/data/qmparameter.h"

#include <QLabel>

qtEffectWidgetSlider::qtEffectWidgetSlider(QWidget* parent, const QString& caption)
    : qtEffectWidget(parent, nullptr) {
    build(caption);
    connect(slider, &qtSlider::sliderChanged, this, &qtEffectWidgetSlider::sliderChanged);
}

qtEffectWidgetSlider::qtEffectWidgetSlider(QWidget* parent, QMParameter* number)
    : qtEffectWidget(parent, number) {
    if (number->myType != QMParameter::TYPE_DOUBLE) QM_ASSERT(false);
    build(parameterCaption(number));
    const DoubleWithLimits& range = number->getDoubleRange();
    // Range and value are set before sliderChanged is connected. The other order could let this
    // set-up write a value narrowed to float back into the parameter.
    slider->setRange(float(range.min), float(range.max));
    slider->setValue(float(range.value));
    connect(slider, &qtSlider::sliderChanged, this, [this] {
        parameter->setDouble(slider->value);
        emit sliderChanged();
    });
}

void qtEffectWidgetSlider::build(const QString& caption) {
    slider = new qtSlider(this);
    slider->setFocusPolicy(Qt::NoFocus);
    slider->installEventFilter(new MouseWheelWidgetAdjustmentGuard(slider));
    connect(slider, &qtSlider::editingStarted, this, &qtEffectWidgetSlider::editingStarted);
    label = createRowLabel(this, caption);
}

void qtEffectWidgetSlider::layoutForWidth(int width) {
    setFixedWidth(width);
    // Read before adjustSize overwrites it, because the row geometry needs both the earlier height
    // and the label's new size.
    const int labelHeightBefore = label->height();
    label->adjustSize();
    LabelledRowSettings settings;
    settings.spacing = spacing;
    // The slider fixes its own size, so it is sized through setSliderSize, not setGeometry.
    const LabelledRowGeometry g =
        labelledRowGeometry(width, label->size(), labelHeightBefore, {slider->height()}, settings);
    label->move(g.labelPos);
    slider->setSliderSize(g.fields[0].width(), slider->height());
    slider->move(g.fields[0].topLeft());
    setFixedHeight(g.height);
}
