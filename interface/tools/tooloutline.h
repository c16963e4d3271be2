// The closed layer outline that the pointer, paint and shapes tools draw over the canvas.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/graphics/point.h"

#include <QColor>

class QWidget;

// The closed polygon of the first four points in window coordinates, antialiased, unfilled;
// nothing with fewer points.
void paintToolOutline(QWidget& widget, const QMArray<Point2f>& points, const QColor& color,
                      float penWidth);
