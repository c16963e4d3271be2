// Parameter sanitising shared by every effect: values come from project and preset files, so
// each apply reads them through these before they drive arithmetic, loops or allocations.
// Values in range come back unchanged, and stored values are never rewritten.
#pragma once

#include "std_core/graphics/point.h"
#include "std_core/graphics/qmcolor.h"

#include <optional>

class ImageEffect;

// A real that is not finite takes the fallback.
double finiteOr(double value, double fallback);
// Each component clamped to 0..1; NaN gives 0.
QMDoubleColor clampedUnitColor(const QMDoubleColor& color);

// The value of a declared parameter at the frame. A non-finite double or point takes the
// parameter's default (its value in a new instance of the effect's class); doubles and ints
// are clamped to the parameter's bounds where it has them.
double sanitizedDouble(const ImageEffect& effect, int index, int frame);
int sanitizedInt(const ImageEffect& effect, int index, int frame);
Point2f sanitizedPoint(const ImageEffect& effect, int index, int frame);
// Components clamped to 0..1.
QMDoubleColor sanitizedColor(const ImageEffect& effect, int index, int frame);
// The selected index, or nothing when it lies outside the labels: the effect then leaves the
// image unchanged.
std::optional<int> sanitizedChoice(const ImageEffect& effect, int index, int frame);
