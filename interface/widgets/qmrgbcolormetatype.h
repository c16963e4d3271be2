// QMRGBColor as a Qt metatype, declared once for the whole interface: signals that carry a
// colour (requestColorPicker) can then be queued, put in a QVariant and logged by type name.
#pragma once

#include "std_core/graphics/qmcolor.h"

#include <QMetaType>

Q_DECLARE_METATYPE(QMRGBColor)
