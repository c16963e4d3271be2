// Parameter sanitising shared by every effect.
#include "core/imageeffect/effectutil.h"

#include "core/imageeffect/imageeffect.h"
#include "std_core/data/checked.h"

#include <cmath>
#include <memory>

namespace {

// The parameter as a new instance of the class declares it; only asked for when a stored
// value is unusable, so the instance is not kept.
QMParameter declaredDefault(const ImageEffect& effect, int index) {
    std::unique_ptr<ImageEffect> fresh(effect.createNew());
    return fresh->getInterpolatedParameter(index, 0);
}

template <typename Limits, typename T> T clampToLimits(const Limits& limits, T value) {
    if (limits.hasMin && limits.hasMax && limits.min > limits.max) return value;
    if (limits.hasMin && value < limits.min) value = limits.min;
    if (limits.hasMax && value > limits.max) value = limits.max;
    return value;
}

} // namespace

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

QMDoubleColor clampedUnitColor(const QMDoubleColor& color) {
    return {checked::clamp(color.r, 0.0, 1.0), checked::clamp(color.g, 0.0, 1.0),
            checked::clamp(color.b, 0.0, 1.0), checked::clamp(color.a, 0.0, 1.0)};
}

double sanitizedDouble(const ImageEffect& effect, int index, int frame) {
    const QMParameter p = effect.getInterpolatedParameter(index, frame);
    const DoubleWithLimits& range = p.getDoubleRange();
    double value = range.value;
    if (!std::isfinite(value)) value = declaredDefault(effect, index).getDouble();
    DoubleWithLimits limits = range;
    limits.hasMin = limits.hasMin && std::isfinite(limits.min);
    limits.hasMax = limits.hasMax && std::isfinite(limits.max);
    return clampToLimits(limits, value);
}

int sanitizedInt(const ImageEffect& effect, int index, int frame) {
    const QMParameter p = effect.getInterpolatedParameter(index, frame);
    return clampToLimits(p.getIntRange(), p.getInt());
}

Point2f sanitizedPoint(const ImageEffect& effect, int index, int frame) {
    const QMParameter p = effect.getInterpolatedParameter(index, frame);
    const Point2f& point = p.getPoint2D();
    if (std::isfinite(point.x) && std::isfinite(point.y)) return point;
    return declaredDefault(effect, index).getPoint2D();
}

QMDoubleColor sanitizedColor(const ImageEffect& effect, int index, int frame) {
    return clampedUnitColor(effect.getInterpolatedParameter(index, frame).getColor());
}

std::optional<int> sanitizedChoice(const ImageEffect& effect, int index, int frame) {
    const QMParameter p = effect.getInterpolatedParameter(index, frame);
    const ChoiceValue& choice = p.getChoice();
    if (choice.index < 0 || choice.index >= int(choice.labels.size())) return std::nullopt;
    return choice.index;
}
