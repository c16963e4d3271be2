// Repeat: the content's tile composited at every grid position along each axis. Counts and
// spacings come from files without limits, so positions are taken in 64-bit and only the tiles
// that reach the image are drawn; a tile wholly outside would change nothing.
#include "core/imageeffect/imageeffectrepeat.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/imageeffectrepeat_p.h"
#include "std_core/graphics/blendmode.h"
#include "std_core/platform/parallel.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { // b > 0
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

namespace repeat_detail {

std::vector<int> tilePositions(std::int64_t start, std::int64_t step, std::int64_t count,
                               std::int64_t size, std::int64_t extent) {
    std::vector<int> positions;
    auto meets = [&](std::int64_t p) { return p + size > 0 && p < extent; };
    auto addRange = [&](std::int64_t kFirst, std::int64_t kLast) { // positions start + k step
        for (std::int64_t k = kFirst; k <= kLast; ++k) {
            const std::int64_t p = start + k * step;
            if (meets(p)) positions.push_back(int(p));
        }
    };
    // k range whose positions meet the image: -size < start + k step < extent.
    std::int64_t kMin, kMax;
    if (step > 0) {
        kMin = floorDiv(-size - start, step) + 1;
        kMax = ceilDiv(extent - start, step) - 1;
    } else {
        const std::int64_t s = -step;
        kMin = floorDiv(start - extent, s) + 1;
        kMax = ceilDiv(start + size, s) - 1;
    }
    if (count > 0) {
        if (count == 1) {
            if (meets(start)) positions.push_back(int(start));
        } else if (step > 0) {
            addRange(std::max<std::int64_t>(kMin, 0), std::min<std::int64_t>(kMax, count - 1));
        }
        return positions;
    }
    if (step > 0) {
        const std::int64_t first = start % step - 2 * step; // truncating remainder
        const std::int64_t last = extent + step;
        // first + m step for m >= 0 while <= last; in terms of k from start.
        const std::int64_t kOfFirst = (first - start) / step;
        const std::int64_t kOfLast = kOfFirst + (last - first) / step;
        addRange(std::max(kMin, kOfFirst), std::min(kMax, kOfLast));
    } else {
        addRange(kMin, kMax);
    }
    return positions;
}

void drawTiles(IntImage& image, const IntImage& tile, const std::vector<int>& columns,
               const std::vector<int>& rows) {
    for (int y : rows)
        for (int x : columns) image.composite(tile, x, y, BLEND_NORMAL);
}

bool hasBinaryAlpha(const IntImage& tile) {
    const std::uint8_t* p = tile.getData8();
    const std::size_t n = std::size_t(tile.getWidth()) * std::size_t(tile.getHeight());
    for (std::size_t i = 0; i < n; ++i)
        if (p[4 * i + 3] != 0 && p[4 * i + 3] != 255) return false;
    return true;
}

namespace {

// One axis of the grid: positions p0 + i step for i = 0 .. n - 1, drawn in increasing i (as
// tilePositions lists them), each covering size pixels.
struct Axis {
    std::int64_t p0 = 0, step = 1, n = 0, size = 0;
    explicit Axis(const std::vector<int>& positions, std::int64_t size) : size(size) {
        n = std::int64_t(positions.size());
        if (n > 0) p0 = positions[0];
        if (n > 1) step = std::int64_t(positions[1]) - positions[0];
    }
    // The largest i whose tile covers t, and its offset t - p0 - i step; false when none does.
    bool lastCovering(std::int64_t t, std::int64_t& i, std::int64_t& u) const {
        const std::int64_t d = t - p0;
        if (step > 0) {
            i = std::min(n - 1, floorDivide(d, step));
        } else {
            i = std::min(n - 1, floorDivide(size - 1 - d, -step));
        }
        if (i < 0) return false;
        u = d - i * step;
        return u >= 0 && u < size;
    }
    static std::int64_t floorDivide(std::int64_t a, std::int64_t b) { // b > 0
        return a >= 0 ? a / b : -((-a + b - 1) / b);
    }
};

} // namespace

// An opaque tile pixel replaces the destination and a hidden one leaves it, so the result at a
// pixel is the last tile in drawing order that is opaque there. Along a row of tiles that is
// found from a table of the next opaque offset in steps of the grid step; the rows of the grid
// are then tried from the last drawn down. Output rows are independent.
void drawBinaryTiles(IntImage& image, const IntImage& tile, const std::vector<int>& columns,
                     const std::vector<int>& rows) {
    if (columns.empty() || rows.empty()) return;
    const int w = tile.getWidth(), h = tile.getHeight();
    const int width = image.getWidth();
    const Axis ax(columns, w), ay(rows, h);
    const std::uint8_t* t8 = tile.getData8();
    auto opaque = [&](std::int64_t u, std::int64_t v) {
        return t8[4 * (std::size_t(v) * std::size_t(w) + std::size_t(u)) + 3] != 0;
    };
    // hit[v * width + x]: the tile column drawn last and opaque at image column x in tile row
    // v, or -1.
    std::vector<int> hit(std::size_t(h) * std::size_t(width), -1);
    parallelFor(h, [&](int v) {
        // Same-residue search towards the earlier tiles: offsets grow with a positive step and
        // shrink with a negative one.
        const std::int64_t stride = ax.n > 1 ? ax.step : 0;
        std::vector<int> next(std::size_t(w), -1);
        if (stride > 0) {
            for (int u = w - 1; u >= 0; --u)
                next[std::size_t(u)] = opaque(u, v)     ? u
                                       : u + stride < w ? next[std::size_t(u + stride)]
                                                        : -1;
        } else if (stride < 0) {
            for (int u = 0; u < w; ++u)
                next[std::size_t(u)] = opaque(u, v)      ? u
                                       : u + stride >= 0 ? next[std::size_t(u + stride)]
                                                         : -1;
        } else {
            for (int u = 0; u < w; ++u) next[std::size_t(u)] = opaque(u, v) ? u : -1;
        }
        int* out = hit.data() + std::size_t(v) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            std::int64_t i, u;
            if (!ax.lastCovering(x, i, u)) continue;
            const int found = next[std::size_t(u)];
            if (found < 0) continue;
            // The tile that places offset `found` at x must exist: index i - (found - u) / step.
            if (stride != 0 && i - (found - u) / stride < 0) continue;
            out[x] = found;
        }
    });
    std::uint8_t* base = image.getData8();
    parallelFor(image.getHeight(), [&](int y) {
        std::int64_t i, v;
        if (!ay.lastCovering(y, i, v)) return;
        std::uint8_t* row = base + image.sampleIndex(0, y);
        for (int x = 0; x < width; ++x) {
            // Earlier grid rows cover y at offsets v - k step for k = 1, 2, ... down to row 0.
            std::int64_t ti = i, tv = v;
            while (ti >= 0 && tv >= 0 && tv < h) {
                const int u = hit[std::size_t(tv) * std::size_t(width) + std::size_t(x)];
                if (u >= 0) {
                    std::memcpy(row + 4 * std::size_t(x), t8 + 4 * (std::size_t(tv) * w + u), 4);
                    break;
                }
                if (ay.n <= 1) break;
                --ti;
                tv += ay.step;
            }
        }
    });
}

} // namespace repeat_detail

ImageEffectRepeat::ImageEffectRepeat(bool enabled) : ImageEffect(enabled) {
    auto add = [this](const char* key, const char* label, bool hasMin) {
        QMParameter p(key, label);
        p.initInt(0, hasMin, false, 0, 0);
        declared().push_back(p);
        return int(declared().size()) - 1;
    };
    countXIndex = add("countx", "Count X", true);
    countYIndex = add("county", "Count Y", true);
    spacingXIndex = add("spacingx", "Spacing X", false);
    spacingYIndex = add("spacingy", "Spacing Y", false);
}

int ImageEffectRepeat::getType() const {
    return EFFECT_REPEAT;
}

void ImageEffectRepeat::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!isEnabledAtFrame(ctx.frame) || !effectutil::isRgba8(image)) return;
    const PixelRect b = image.getOpaqueBounds();
    if (b.width <= 0 || b.height <= 0) return;
    const std::int64_t cx = std::max(0, effectutil::sanitizedInt(*this, countXIndex, ctx.frame));
    const std::int64_t cy = std::max(0, effectutil::sanitizedInt(*this, countYIndex, ctx.frame));
    const std::int64_t stepX =
        std::int64_t(b.width) + effectutil::sanitizedInt(*this, spacingXIndex, ctx.frame);
    const std::int64_t stepY =
        std::int64_t(b.height) + effectutil::sanitizedInt(*this, spacingYIndex, ctx.frame);
    if (stepX == 0 || stepY == 0) return;

    IntImage tile(b.width, b.height, image.getPixelFormat(), image.getBitDepth());
    if (tile.isEmpty()) return;
    image.copyRegionTo(tile, b.x, b.y);
    image.clearAlpha();

    const std::vector<int> columns =
        repeat_detail::tilePositions(b.x, stepX, cx, b.width, image.getWidth());
    const std::vector<int> rows =
        repeat_detail::tilePositions(b.y, stepY, cy, b.height, image.getHeight());
    if (repeat_detail::hasBinaryAlpha(tile))
        repeat_detail::drawBinaryTiles(image, tile, columns, rows);
    else
        repeat_detail::drawTiles(image, tile, columns, rows);
}
