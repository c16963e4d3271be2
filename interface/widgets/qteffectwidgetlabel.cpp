/*
 * Lays out a lone caption: the row takes the height the label has on entry, and the label, then
 * resized to its text, is centred in it.
 */
#include "interface/widgets/qteffectwidgetlabel.h"

#include "interface/widgets/qtstackablewidget.h"

#include <QLabel>

qtEffectWidgetLabel::qtEffectWidgetLabel(QWidget* parent, const QString& caption)
    : qtEffectWidget(parent, nullptr), label(createRowLabel(this, caption)) {}

void qtEffectWidgetLabel::layoutForWidth(int width) {
    setFixedWidth(width);
    const int height = label->height();
    label->adjustSize();
    label->move(0, (height - label->height()) / 2);
    setFixedHeight(height);
}
