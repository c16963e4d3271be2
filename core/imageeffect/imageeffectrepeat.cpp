// Repeat: the content's tile composited at every grid position along each axis. Counts and
// spacings come from files without limits, so positions are taken in 64-bit and only the tiles
// that reach the image are drawn; a tile wholly outside would change nothing.
#include "core/imageeffect/imageeffectrepeat.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "std_core/graphics/blendmode.h"

#include <cstdint>
#include <vector>

namespace {

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { // b > 0
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The tile positions along one axis in drawing order, only those where a tile of `size` meets
// 0 .. extent - 1. A count of 0 fills the axis; with a positive step from
// (start rem step) - 2 step up to extent + step, with a negative one every position
// start + k step in increasing k. A count of n draws start + k step for k = 0 .. n - 1 when the
// step is positive, the start alone for n = 1, and nothing for n >= 2 with a negative step.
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

} // namespace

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

    const std::vector<int> columns = tilePositions(b.x, stepX, cx, b.width, image.getWidth());
    const std::vector<int> rows = tilePositions(b.y, stepY, cy, b.height, image.getHeight());
    for (int y : rows)
        for (int x : columns) image.composite(tile, x, y, BLEND_NORMAL);
}
