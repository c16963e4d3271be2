// Shadow: two distance fields of the fully opaque silhouette give a soft ramp across its edge,
// read at the offset source position and placed behind each pixel.
#include "core/imageeffect/imageeffectshadow.h"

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

// Draws an offset, soft-edged shadow of an 8-bit RGBA image behind its own pixels. The constructor
// declares the parameters and keeps their indices, through which apply() reads the values for the
// frame. apply() turns radius and divisions into ramp constants and the direction into a
// whole-pixel offset, then builds both distance fields before it writes a pixel. The row loop
// looks up those finished fields rather than the image, so rows can run in parallel while alpha
// changes under them.
const Point2f kDefaultDirection{0.70710677f, -0.70710677f};

// trunc(v ± 0.5) in single precision, rounding half away from zero, kept within ±limit: any
// larger offset already puts every source outside the image.
int roundedOffset(float v, int limit) {
    // Only NaN differs from itself; it becomes no offset, since neither the rounding nor the clamp
    // below could give it a meaningful value.
    if (v != v) return 0;
    const float rounded = v >= 0.0f ? v + 0.5f : v - 0.5f;
    return effectutil::clampInt(effectutil::saturateInt(double(rounded)), -limit, limit);
}

} // namespace

ImageEffectShadow::ImageEffectShadow(bool enabled) : ImageEffect(enabled) {
    // Stores a copy and returns its index, so a parameter must be fully set up, display hint
    // included, before it is appended.
    auto append = [this](const QMParameter& p) {
        declared().push_back(p);
        return static_cast<int>(declared().size()) - 1;
    };
    QMParameter color("color", "Color");
    color.initColorList({QMDoubleColor{0.0, 0.0, 0.0, 1.0}}, false, -1, -1);
    colorIndex = append(color);
    QMParameter direction("direction", "Direction");
    direction.initPoint2D(kDefaultDirection);
    direction.displayHint = QMParameter::HINT_DIRECTION;
    directionIndex = append(direction);
    QMParameter distance("distance", "Distance");
    distance.initDouble(2.0, true, false, 0.0, 0.0);
    distanceIndex = append(distance);
    QMParameter radius("radius", "Soft Radius");
    radius.initInt(1, true, false, 0, 0);
    radiusIndex = append(radius);
    QMParameter divisions("divisions", "Divisions");
    divisions.initDouble(1.0, true, true, 0.0, 1.0);
    divisions.displayHint = QMParameter::HINT_SLIDER;
    divisionsIndex = append(divisions);
    QMParameter opacity("opacity", "Opacity");
    opacity.initDouble(0.5, true, true, 0.0, 1.0);
    opacity.displayHint = QMParameter::HINT_SLIDER;
    opacityIndex = append(opacity);
    QMParameter shadowOnly("shadowonly", "Shadow Only");
    shadowOnly.initBool();
    shadowOnlyIndex = append(shadowOnly);
    // A new effect already holds its direction in the version 2 sense, so upgradeParameters()
    // leaves it alone.
    setVersion(2);
}

int ImageEffectShadow::getType() const {
    return EFFECT_SHADOW;
}

void ImageEffectShadow::upgradeParameters() {
    // The version check keeps the flip from running twice, which would restore the old direction.
    // Each keyframe is changed, as interpolating between flipped and unflipped values would swing
    // the shadow.
    if (getVersion() != 1) return;
    for (QMParameter* p : getParameterInAllKeyframes(directionIndex)) {
        const Point2f d = p->getPoint2D();
        p->setPoint2D(Point2f{d.x, -d.y});
    }
    setVersion(2);
}

void ImageEffectShadow::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!isEnabledAtFrame(ctx.frame) || !effectutil::isRgba8(image)) return;
    const int frame = ctx.frame;
    std::vector<QMDoubleColor> colors =
        getInterpolatedParameter(colorIndex, frame).getColorList().colors;
    const int radius =
        std::max(0, effectutil::sanitizedInt(getInterpolatedParameter(radiusIndex, frame)));
    const double divisions =
        effectutil::sanitizedDouble(getInterpolatedParameter(divisionsIndex, frame), 1.0);
    const double opacity =
        effectutil::sanitizedDouble(getInterpolatedParameter(opacityIndex, frame), 0.5);
    const bool shadowOnly = getInterpolatedParameter(shadowOnlyIndex, frame).getBool();
    const Point2f direction = effectutil::sanitizedPoint(
        getInterpolatedParameter(directionIndex, frame), kDefaultDirection);
    // The cap lies below the largest float, so the narrowing cast stays finite.
    const float distance = static_cast<float>(
        std::min(effectutil::sanitizedDouble(getInterpolatedParameter(distanceIndex, frame), 2.0),
                 double(3.0e38f)));
    // Without a colour the image stays untouched, even when only the shadow is wanted.
    if (colors.empty()) return;
    const QMDoubleColor k = effectutil::sanitizedColor(colors[0]);

    const int width = image.getWidth();
    const int height = image.getHeight();
    // The ramp in 64 bits: a soft radius from a file may be as large as an int allows.
    const std::int64_t c = std::int64_t(radius) + 1;
    // The ramp has c = radius + 1 steps, d of them outside the edge and e inside. Radius 3 gives c
    // = 4, d = 2, e = 1: distances 2 and 1 outside give 0.25 and 0.5, depth 1 gives 0.75 and
    // anything deeper 1. Radius 0 leaves a hard edge. The limits are squared because the fields
    // hold squared distances.
    const std::int64_t d = c / 2;
    const std::int64_t e = std::int64_t(radius) - d;
    const float inverseC = float(1.0 / double(c));
    const double steps = std::ceil(double(c) * divisions);
    const std::int64_t n = steps < 1.0 ? 1 : std::int64_t(steps);
    const bool stepped = n < c;
    const float df = float(d);
    const double outerLimit = double(d) * double(d);
    const double innerLimit = double(e) * double(e);

    // A zero or overflowing direction has no offset: no pixel receives shadow.
    const float length2 = direction.x * direction.x + direction.y * direction.y;
    const float kk = 1.0f / std::sqrt(length2);
    const bool hasOffset = length2 > 0.0f && std::isfinite(kk);
    int dx = 0, dy = 0;
    if (hasOffset) {
        dx = roundedOffset(kk * direction.x * distance, width);
        // The stored y points up while rows count downwards, hence the minus. The default
        // direction at distance 2 gives 1.41 on both axes, which rounds to one pixel right and one
        // down.
        dy = roundedOffset(-(kk * direction.y * distance), height);
    }

    std::vector<float> inside, outside;
    // Without an offset or a usable outer field, the inner field stays empty; the casts test in
    // the loop keeps it from being read.
    const bool casts = hasOffset && seededDistanceField(image, false, 255, outside);
    if (casts) image.distanceTransform(inside, true, 255);

    std::uint8_t* const data = image.getData8();
    parallelFor(height, [&](int y) {
        std::uint8_t* p = data + std::size_t(y) * std::size_t(width) * 4;
        const int sy = y - dy;
        const bool rowInside = sy >= 0 && sy < height;
        for (int x = 0; x < width; ++x, p += 4) {
            // Cleared ahead of the skips below, so that pixels without shadow lose their content
            // too.
            if (shadowOnly) p[3] = 0;
            if (!casts || !rowInside) continue;
            const int sx = x - dx;
            if (sx < 0 || sx >= width) continue;
            const std::size_t source = std::size_t(sy) * std::size_t(width) + std::size_t(sx);
            float s;
            const float m = outside[source];
            if (m > 0.0f && double(m) <= outerLimit) {
                s = (df - std::sqrt(m) + 1.0f) * inverseC;
            } else {
                // Reached on the silhouette and also beyond the outer ramp; a depth of zero tells
                // the latter apart and gives no shadow.
                const float depth = inside[source];
                if (depth <= 0.0f)
                    s = 0.0f;
                else if (double(depth) > innerLimit)
                    s = 1.0f;
                else
                    s = (df + std::sqrt(depth)) * inverseC;
            }
            // Reduces the ramp to n levels between none and full. With radius 3 and divisions 0.5,
            // n is 2: 0.25 and 0.5 become 1/3, 0.75 becomes 2/3, and full shadow stays 1.
            if (stepped && s > 0.0f && s < 1.0f) s = std::ceil(float(n) * s) / float(n + 1);
            if (!(s > 0.0f)) continue;
            // Strength comes from the ramp and the opacity setting alone; the alpha of the chosen
            // colour is not used.
            const QMDoubleColor shade{k.r, k.g, k.b, std::clamp(double(s) * opacity, 0.0, 1.0)};
            blend::behind<std::uint8_t>(p, shade);
        }
    });
}
