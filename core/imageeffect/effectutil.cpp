// Sanitising of effect parameters read from files.
#include "core/imageeffect/effectutil.h"

#include <memory>

namespace effectutil {

namespace {

// Turns raw parameter values into numbers an effect can calculate with. The functions taking a key
// or an index first ask the effect for the value at the frame, then apply a range clamp, a
// fallback or a label check. The key versions pass the parameter they read to the overloads taking
// a QMParameter, so both routes follow the same rules. The work is done on copies, and the
// keyframes of the effect stay as they were.
double clamp01(double v) {
    // Written as a negation because NaN compares false with everything: it lands here, whereas a
    // test for v <= 0.0 would let it through.
    if (!(v > 0.0)) return 0.0;
    return v > 1.0 ? 1.0 : v;
}

// Builds a new instance through createNew and reads its frame 0, where the constructor's values
// sit in the first keyframe. The instance is owned here and freed on return, so the parameter is
// handed back by value.
QMParameter declaredDefault(const ImageEffect& effect, int index) {
    std::unique_ptr<ImageEffect> fresh(effect.createNew());
    return fresh->getInterpolatedParameter(index, 0);
}

// Bounds from a file may be inverted or not finite; such bounds are not applied.
template <typename Limits, typename T> T clampToLimits(const Limits& limits, T value) {
    // With min 10 and max 5, a value of 7 would be raised to 10 and then cut to 5, so an inverted
    // pair leaves it alone.
    if (limits.hasMin && limits.hasMax && limits.min > limits.max) return value;
    if (limits.hasMin && value < limits.min) value = limits.min;
    if (limits.hasMax && value > limits.max) value = limits.max;
    return value;
}

// Each bound is dropped separately: a minimum of 0 beside an infinite maximum still lifts -3 to 0.
DoubleWithLimits finiteLimits(DoubleWithLimits limits) {
    limits.hasMin = limits.hasMin && std::isfinite(limits.min);
    limits.hasMax = limits.hasMax && std::isfinite(limits.max);
    return limits;
}

float clamp255(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v > 255.0f ? 255.0f : v;
}

} // namespace

QMDoubleColor clampedUnitColor(const QMDoubleColor& color) {
    return QMDoubleColor{clamp01(color.r), clamp01(color.g), clamp01(color.b), clamp01(color.a)};
}

double sanitizedDouble(const QMParameter& p, double fallback) {
    const double v = p.getDouble();
    // The fallback passes through the clamp too, so one outside the stored bounds moves to the
    // nearest bound.
    return clampToLimits(finiteLimits(p.getDoubleRange()), std::isfinite(v) ? v : fallback);
}

int sanitizedInt(const QMParameter& p) {
    return clampToLimits(p.getIntRange(), p.getInt());
}

double sanitizedDouble(const ImageEffect& effect, int index, int frame) {
    const QMParameter p = effect.getInterpolatedParameter(index, frame);
    double v = p.getDouble();
    // The default comes from a new instance, but the bounds applied to it below are those of the
    // stored parameter.
    if (!std::isfinite(v)) v = declaredDefault(effect, index).getDouble();
    return clampToLimits(finiteLimits(p.getDoubleRange()), v);
}

int sanitizedInt(const ImageEffect& effect, int index, int frame) {
    return sanitizedInt(effect.getInterpolatedParameter(index, frame));
}

Point2f sanitizedPoint(const ImageEffect& effect, int index, int frame) {
    const QMParameter p = effect.getInterpolatedParameter(index, frame);
    const Point2f& point = p.getPoint2D();
    // Both coordinates stand or fall together: (NaN, 5) with a default of (1, 0) gives (1, 0), not
    // (1, 5).
    if (std::isfinite(point.x) && std::isfinite(point.y)) return point;
    return declaredDefault(effect, index).getPoint2D();
}

QMDoubleColor sanitizedColor(const ImageEffect& effect, int index, int frame) {
    return clampedUnitColor(effect.getInterpolatedParameter(index, frame).getColor());
}

std::optional<int> sanitizedChoice(const ImageEffect& effect, int index, int frame) {
    return sanitizedChoice(effect.getInterpolatedParameter(index, frame));
}

std::optional<int> sanitizedChoice(const QMParameter& p) {
    const ChoiceValue& choice = p.getChoice();
    // Three labels accept 0, 1 and 2; an empty label list rejects every index.
    if (choice.index < 0 || choice.index >= static_cast<int>(choice.labels.size()))
        return std::nullopt;
    return choice.index;
}

Point2f sanitizedPoint(const QMParameter& p, Point2f fallback) {
    const Point2f v = p.getPoint2D();
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return fallback;
    return v;
}

QMDoubleColor sanitizedColor(const QMDoubleColor& c) {
    return clampedUnitColor(c);
}

QMRGBColor sanitizedColor255(const QMRGBColor& c) {
    QMRGBColor out;
    out.r = clamp255(c.r);
    out.g = clamp255(c.g);
    out.b = clamp255(c.b);
    out.a = clamp255(c.a);
    return out;
}

double doubleAt(const ImageEffect& effect, const std::string& key, int frame, double fallback) {
    return sanitizedDouble(effect.getParameter(key, frame), fallback);
}

int intAt(const ImageEffect& effect, const std::string& key, int frame) {
    return sanitizedInt(effect.getParameter(key, frame));
}

bool boolAt(const ImageEffect& effect, const std::string& key, int frame) {
    // Booleans are not interpolated, so this is the value of the keyframe in force.
    return effect.getParameter(key, frame).getBool();
}

std::optional<int> choiceAt(const ImageEffect& effect, const std::string& key, int frame) {
    return sanitizedChoice(effect.getParameter(key, frame));
}

Point2f pointAt(const ImageEffect& effect, const std::string& key, int frame, Point2f fallback) {
    return sanitizedPoint(effect.getParameter(key, frame), fallback);
}

std::vector<QMDoubleColor> colorsAt(const ImageEffect& effect, const std::string& key, int frame) {
    // Copied out because the parameter is a temporary that ends with this statement; the clamping
    // below then changes only the copy.
    std::vector<QMDoubleColor> colors = effect.getParameter(key, frame).getColorList().colors;
    for (QMDoubleColor& c : colors) c = sanitizedColor(c);
    return colors;
}

} // namespace effectutil
