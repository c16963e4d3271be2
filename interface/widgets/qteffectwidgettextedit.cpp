/*
 * Fills an effect row with a plain-text field of fixed height, which the field already receives at
 * construction, so its height is right before the first layout.
 */
#include "interface/widgets/qteffectwidgettextedit.h"

#include "interface/widgets/styleconstants.h"

#include <QPlainTextEdit>

namespace {

constexpr int kHeight = 78;

} // namespace

qtEffectWidgetTextEdit::qtEffectWidgetTextEdit(QWidget* panel, const QString& text)
    : qtEffectWidget(panel, nullptr), textEdit(new QPlainTextEdit(text, this)) {
    textEdit->setStyleSheet(fieldStyle());
    textEdit->resize(textEdit->width(), kHeight);
}

void qtEffectWidgetTextEdit::layoutForWidth(int width) {
    setFixedWidth(width);
    textEdit->setGeometry(0, 0, width, kHeight);
    setFixedHeight(kHeight);
}
