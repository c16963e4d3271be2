// Brush stamps and fills through the core drawing routines.
#include "interface/tools/paintbrush.h"

#include "std_core/data/checked.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/matrixold.h"
#include "std_core/graphics/qmcolor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Fractions are dropped before the division and the range is held to 0..255, so 127.9 gives 127 /
// 255 and 300 gives 1.0.
double channel(float value) {
    return double(std::clamp(checked::truncToInt(value), 0, 255)) / 255.0;
}

} // namespace

QMDoubleColor PaintBrush::unitColor() const {
    return QMDoubleColor(channel(r), channel(g), channel(b), channel(a));
}

void PaintBrushBasic::fillAt(IntImage& image, Point2f point, const MatrixOld* inverse) const {
    if (inverse) point = inverse->transformPoint(point);
    // Tested after the mapping, since a matrix can turn finite input into an infinite or NaN
    // position that has no pixel.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
    // The floor comes before the integer conversion so that -0.5 names pixel -1, outside the
    // image, instead of pixel 0.
    image.floodFill(checked::truncToInt(std::floor(point.x)),
                    checked::truncToInt(std::floor(point.y)), unitColor());
}

void PaintBrushBasic::strokePath(IntImage& image, const QMArray<Point2f>& points,
                                 const MatrixOld* inverse) const {
    if (points.count < 1) return;
    std::vector<Point3f> mapped;
    mapped.reserve(std::size_t(points.count) + 1);
    for (const Point2f& p : points) {
        const Point3f q{p.x, p.y, 0.0f};
        mapped.push_back(inverse ? inverse->transformPoint(q) : q);
    }
    // The polyline draws nothing for fewer than two points.
    if (mapped.size() == 1) mapped.push_back(mapped.front());
    float scaledRadius = radius;
    // The scale is the length of the matrix's y row: with (0, 0.5) there, a radius of 10 becomes
    // 5.
    if (inverse)
        scaledRadius *= std::sqrt(inverse->m[4] * inverse->m[4] + inverse->m[5] * inverse->m[5]);
    image.drawPolyline(mapped, unitColor(), scaledRadius, kind);
}
