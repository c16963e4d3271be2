// A multi-line text field filling its row (the text of a text effect); the owner connects its
// textChanged and reads it.
#pragma once

#include "interface/widgets/qteffectwidget.h"

class QPlainTextEdit;

class qtEffectWidgetTextEdit : public qtEffectWidget {
    Q_OBJECT
public:
    qtEffectWidgetTextEdit(QWidget* panel, const QString& text);

    void layoutForWidth(int width) override;

    QPlainTextEdit* textEdit = nullptr;
};
