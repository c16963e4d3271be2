// A caption alone in an effect panel, heading the rows below it.
#pragma once

#include "interface/widgets/qteffectwidget.h"

class QLabel;

class qtEffectWidgetLabel : public qtEffectWidget {
    Q_OBJECT
public:
    qtEffectWidgetLabel(QWidget* parent, const QString& caption);

    void layoutForWidth(int width) override;

    QLabel* label = nullptr;
};
