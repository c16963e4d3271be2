/*
 * Shows an on/off value as a toggle image with a caption and keeps a bound parameter in step with
 * it. Clicks on the image arrive through buttonClicked, while presses on the caption are handled
 * by the row itself, which flips the state through setChecked. Both ways end in checkToggled.
 */
#include "interface/widgets/qteffectwidgetcheckmark.h"

#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtstackablewidget.h"
#include "std_core/data/qmparameter.h"

#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

qtEffectWidgetCheckmark::qtEffectWidgetCheckmark(QWidget* parent, const QString& caption,
                                                 bool checked)
    : qtEffectWidget(parent, nullptr) {
    build(caption, checked);
    // There is no parameter to write here, so the click is passed on as it is.
    connect(button, &qtImageButton::buttonClicked, this, &qtEffectWidgetCheckmark::checkToggled);
}

qtEffectWidgetCheckmark::qtEffectWidgetCheckmark(QWidget* parent, QMParameter* flag)
    : qtEffectWidget(parent, flag) {
    build(parameterCaption(flag), flag->getBool());
    // The toggle button has already flipped its state when it reports the click.
    connect(button, &qtImageButton::buttonClicked, this, [this] {
        // Emitted before the write, so a listener can still read the old value from the parameter.
        emit aboutToChange();
        parameter->setBool(button->checked == 1);
        emit checkToggled();
    });
}

void qtEffectWidgetCheckmark::build(const QString& caption, bool checked) {
    button = new qtImageButton(this, QStringLiteral(":/img/button_layer_visible_up.png"),
                               QStringLiteral(":/img/button_layer_visible_down.png"),
                               IMAGE_BUTTON_TOGGLE);
    button->checked = checked ? 1 : 0;
    label = createRowLabel(this, caption);
}

void qtEffectWidgetCheckmark::setChecked(bool on) {
    button->checked = on ? 1 : 0;
    button->updateToggleGroup();
    button->update();
    if (parameter) parameter->setBool(on);
}

// A press beside the caption is ignored and so passes on to the parent widget.
void qtEffectWidgetCheckmark::mousePressEvent(QMouseEvent* event) {
    if (!label->geometry().contains(event->pos())) {
        event->ignore();
        return;
    }
    emit aboutToChange();
    // setChecked emits nothing itself, so the signals around it are the only notice of a caption
    // press.
    setChecked(button->checked != 1);
    emit checkToggled();
    event->accept();
}

void qtEffectWidgetCheckmark::layoutForWidth(int width) {
    setFixedWidth(width);
    const int labelHeightBefore = label->height();
    label->adjustSize();
    const int height = std::max(button->height(), labelHeightBefore);
    button->move(0, (height - button->height()) / 2);
    label->move(button->width() + spacing, (height - label->height()) / 2);
    // A caption longer than the row widens it rather than being cut.
    if (label->geometry().right() + 1 > width) setFixedWidth(label->geometry().right() + 1);
    setFixedHeight(height);
}
