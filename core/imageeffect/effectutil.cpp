// Sanitising of effect parameters read from files.
#include "core/imageeffect/effectutil.h"

namespace effectutil {

namespace {

double clamp01(double v) {
    if (!(v > 0.0)) return 0.0;
    return v > 1.0 ? 1.0 : v;
}

float clamp255(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v > 255.0f ? 255.0f : v;
}

}  // namespace

double sanitizedDouble(const QMParameter& p, double fallback) {
    double v = p.getDouble();
    if (!std::isfinite(v)) v = fallback;
    const DoubleWithLimits& range = p.getDoubleRange();
    if (range.hasMin && v < range.min) v = range.min;
    if (range.hasMax && v > range.max) v = range.max;
    return v;
}

int sanitizedInt(const QMParameter& p) {
    int v = p.getInt();
    const IntWithLimits& range = p.getIntRange();
    if (range.hasMin && v < range.min) v = range.min;
    if (range.hasMax && v > range.max) v = range.max;
    return v;
}

std::optional<int> sanitizedChoice(const QMParameter& p) {
    const ChoiceValue& choice = p.getChoice();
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
    return QMDoubleColor{clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)};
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
    return effect.getParameter(key, frame).getBool();
}

std::optional<int> choiceAt(const ImageEffect& effect, const std::string& key, int frame) {
    return sanitizedChoice(effect.getParameter(key, frame));
}

Point2f pointAt(const ImageEffect& effect, const std::string& key, int frame, Point2f fallback) {
    return sanitizedPoint(effect.getParameter(key, frame), fallback);
}

std::vector<QMDoubleColor> colorsAt(const ImageEffect& effect, const std::string& key, int frame) {
    std::vector<QMDoubleColor> colors = effect.getParameter(key, frame).getColorList().colors;
    for (QMDoubleColor& c : colors) c = sanitizedColor(c);
    return colors;
}

}  // namespace effectutil
