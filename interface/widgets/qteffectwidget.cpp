/*
 * Gives a parameter's label as Qt text, empty for null.
 */
#include "interface/widgets/qteffectwidget.h"

#include "std_core/data/qmparameter.h"

QString parameterCaption(const QMParameter* parameter) {
    return parameter ? QString::fromStdString(parameter->label) : QString();
}
