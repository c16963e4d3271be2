// Glow: the squared distance to the content's edge, quantised per whole-pixel ring into the
// strength of a normal blend of the glow colour.
#include "core/imageeffect/imageeffectglow.h"

#include "core/imageeffect/distancefield.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "std_core/graphics/blendmode.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The blend alpha of ring s (1 = nearest), in the precision the ramp is defined in.
double ringAlpha(int s, int r, int n, float opacity, float falloff) {
    // Runs from 1 at the nearest ring down to 1 / r at the outermost; with r = 5, ring 3 gives
    // 0.6. r must be at least 1, which apply() checks first.
    const float x = (float(r) - float(s) + 1.0f) / float(r);
    float y = x;
    // A falloff below 1 lifts the ramp and 0 makes it flat at full strength; above 1 it sinks,
    // reaching 0 at falloff 2. For x = 0.25, falloff 0.5 gives 0.5 and falloff 1.5 gives about
    // 0.13.
    if (falloff < 1.0f)
        y = std::pow(x, falloff);
    else if (falloff > 1.0f)
        y = 1.0f - std::pow(1.0f - x, 2.0f - falloff);
    // Rounds up to one of n equal steps. With r = 5, n = 3 and falloff 1, the rings get 1, 1, 2/3,
    // 2/3 and 1/3 before the opacity is applied.
    double q = std::ceil(float(n) * y) / float(n);
    // A ramp value of 0, as falloff 2 produces, is raised to the lowest step so the ring still
    // shows.
    if (q == 0.0) q = 1.0 / n;
    return std::clamp(q * double(opacity), 0.0, 1.0);
}

} // namespace

// The parameters must be declared in the order of the Parameter enum, since apply() fetches all
// but the colour by index.
ImageEffectGlow::ImageEffectGlow(bool enabled) : ImageEffect(enabled) {
    QMParameter color("color", "Color");
    color.initColorList({QMDoubleColor{1.0, 0.5, 0.0, 1.0}}, false, -1, -1);
    declared().push_back(color);
    QMParameter radius("radius", "Pixel Radius");
    radius.initInt(5, true, false, 1, 0);
    declared().push_back(radius);
    QMParameter divisions("divisions", "Divisions");
    divisions.initDouble(0.5, true, true, 0.0, 1.0);
    divisions.displayHint = QMParameter::HINT_SLIDER;
    declared().push_back(divisions);
    QMParameter opacity("opacity", "Opacity");
    opacity.initDouble(0.5, true, true, 0.0, 1.0);
    opacity.displayHint = QMParameter::HINT_SLIDER;
    declared().push_back(opacity);
    QMParameter falloff("falloff", "Falloff");
    falloff.initDouble(1.0, true, true, 0.0, 2.0);
    falloff.displayHint = QMParameter::HINT_SLIDER;
    declared().push_back(falloff);
    QMParameter style("style", "Style");
    style.initChoice({"Outward", "Inward"}, GLOW_OUTWARD);
    declared().push_back(style);
}

int ImageEffectGlow::getType() const {
    return EFFECT_GLOW;
}

void ImageEffectGlow::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!isEnabledAtFrame(ctx.frame) || !effectutil::isRgba8(image)) return;
    const int frame = ctx.frame;
    const std::vector<QMDoubleColor> colors = effectutil::colorsAt(*this, "color", frame);
    const int r = effectutil::sanitizedInt(getInterpolatedParameter(GLOW_RADIUS, frame));
    const double divisions =
        effectutil::sanitizedDouble(getInterpolatedParameter(GLOW_DIVISIONS, frame), 0.5);
    const float opacity =
        float(effectutil::sanitizedDouble(getInterpolatedParameter(GLOW_OPACITY, frame), 0.5));
    const float falloff =
        float(effectutil::sanitizedDouble(getInterpolatedParameter(GLOW_FALLOFF, frame), 1.0));
    const std::optional<int> style =
        effectutil::sanitizedChoice(getInterpolatedParameter(GLOW_STYLE, frame));
    if (colors.empty() || !style || r < 1) return;
    // Radius 5 with divisions 0.5 gives ceil(2.5) = 3 steps. Divisions 0 would give none and a
    // division by zero in ringAlpha(), hence the minimum of 1.
    const int n = std::max(1, effectutil::saturateInt(std::ceil(double(r) * divisions)));

    std::vector<float> field;
    // The field is finished before any pixel is blended, so the glow's own alpha can't shift the
    // edge it is measured from.
    if (!seededDistanceField(image, *style == GLOW_INWARD, 1, field)) return;

    // With a seed every distance lies within the image, below width + height pixels: one alpha
    // per ring that can occur, whatever the radius.
    const int width = image.getWidth();
    const int height = image.getHeight();
    const int rings = std::min(r, width + height);
    // One entry more than there are rings, so that the ring number is the index; entry 0 is
    // unused.
    std::vector<double> alphaOfRing(std::size_t(rings) + 1);
    for (int s = 1; s <= rings; ++s)
        alphaOfRing[std::size_t(s)] = ringAlpha(s, r, n, opacity, falloff);
    // The field holds squared distances, so the radius is squared too, in double because a large
    // one would overflow int.
    const double limit = double(r) * double(r);
    const QMDoubleColor k = colors[0];

    std::uint8_t* const data = image.getData8();
    parallelFor(height, [&](int y) {
        const float* row = field.data() + std::size_t(y) * std::size_t(width);
        std::uint8_t* p = data + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x, p += 4) {
            const float v = row[x];
            // Distance 0 marks the pixels the field is measured from, which get no glow.
            if (v == 0.0f || double(v) > limit) continue;
            // Rounding up gives each ring the distances above s - 1 up to s: a squared distance of
            // 1 is ring 1, 2 is ring 2, and 25 is ring 5.
            const int s = static_cast<int>(std::ceil(std::sqrt(v)));
            if (s < 1 || s > rings) continue;
            // The ring's alpha replaces the alpha of the chosen colour, which therefore has no
            // effect.
            const QMDoubleColor c{k.r, k.g, k.b, alphaOfRing[std::size_t(s)]};
            blend::normal<std::uint8_t>(p, c);
        }
    });
}
