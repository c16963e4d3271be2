// Directional levels: a rotation taken from the normalised direction projects each content pixel;
// the projections are offset by width + height so that none is negative, then shifted to start
// at 1. Rows are independent, and the minimum and maximum are exact in any order.
#include "core/imageeffect/directionallevels.h"

#include "core/imageeffect/effectutil.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/matrix4d.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// The degrees-per-radian factor the levels were first defined with; it differs from 180 / pi in
// its last digits, which can move a level by one.
constexpr double kDegreesPerRadian = 57.295779513082195;

} // namespace

int directionalLevels(const IntImage& image, Point2f direction,
                      std::vector<std::uint32_t>& levels) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    levels.assign(std::size_t(width) * std::size_t(height), 0u);
    if (!effectutil::isRgba8(image)) return 0;

    float xn = 0.0f, yn = 0.0f;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    if (length != 0.0f) {
        xn = direction.x / length;
        yn = direction.y / length;
    }
    if (!std::isfinite(xn) || !std::isfinite(yn)) xn = yn = 0.0f;
    float theta = float(std::acos(double(std::clamp(xn, -1.0f, 1.0f))) * kDegreesPerRadian);
    if (yn > 0.0f) theta = 360.0f - theta;
    Matrix4d rotation;
    rotation.makeRotation(Point3f{0.0f, 0.0f, 1.0f}, theta);

    // Offsets and extremes in 64-bit: width + height of a huge image must not wrap.
    const std::int64_t span = std::int64_t(width) + std::int64_t(height);
    const float offset = float(span);
    std::vector<std::int64_t> rowMin(std::size_t(height), 2 * span);
    std::vector<std::int64_t> rowMax(std::size_t(height), -2 * span);
    std::vector<std::int32_t> raw(levels.size(), 0);
    const std::uint8_t* pixels = image.getData8();
    parallelFor(height, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(width);
        std::int64_t low = rowMin[std::size_t(y)], high = rowMax[std::size_t(y)];
        for (int x = 0; x < width; ++x) {
            if (pixels[(row + std::size_t(x)) * 4 + 3] == 0) continue;
            const float p = rotation.transformPoint(double(x), double(y)).x;
            const int level = effectutil::saturateInt(double(p + offset));
            raw[row + std::size_t(x)] = level;
            low = std::min<std::int64_t>(low, level);
            high = std::max<std::int64_t>(high, level);
        }
        rowMin[std::size_t(y)] = low;
        rowMax[std::size_t(y)] = high;
    });
    const std::int64_t first = *std::min_element(rowMin.begin(), rowMin.end());
    const std::int64_t last = *std::max_element(rowMax.begin(), rowMax.end());
    if (last < first) return 0;

    parallelFor(height, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = row + std::size_t(x);
            if (pixels[i * 4 + 3] != 0) levels[i] = std::uint32_t(raw[i] - first + 1);
        }
    });
    return int(last - first + 1);
}
