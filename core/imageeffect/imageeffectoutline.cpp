// Outline rings: a row-parallel ring pass per colour over the image as the previous colour left
// it, the rings collected in one image that is composited again after every colour.
#include "core/imageeffect/imageeffectoutline.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/tone.h"
#include "std_core/graphics/blendmode.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct RingPass {
    const std::uint8_t* image; // RGBA8, the state before this colour
    int width;
    int height;
    int style;
    bool inner;
    const std::uint8_t* done; // one byte per pixel, or null outside mask mode
    std::uint8_t* ring;       // one byte per pixel, or null outside mask mode
    std::uint8_t* out;        // RGBA8
    std::uint8_t colorBytes[4];
    float toneLevels[4];
    std::uint8_t* rowHasRing;

    std::uint8_t alpha(int x, int y) const {
        return image[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + 3];
    }
    bool marked(int x, int y) const {
        return done && done[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0;
    }
    // Outward styles look for content, inner ones for transparency; in mask mode an orthogonal
    // neighbour already in a ring counts as the edge too.
    bool hits(int x, int y) const {
        const bool edge = inner ? alpha(x, y) == 0 : alpha(x, y) != 0;
        return edge || marked(x, y);
    }
    bool diagonalHits(int x, int y) const { return inner ? alpha(x, y) == 0 : alpha(x, y) != 0; }

    void row(int y) const {
        bool any = false;
        const std::size_t rowStart = std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t a = alpha(x, y);
            if (inner ? a == 0 : a != 0) continue;
            if (marked(x, y)) continue;
            bool hit = (x > 0 && hits(x - 1, y)) || (x + 1 < width && hits(x + 1, y)) ||
                       (y > 0 && hits(x, y - 1)) || (y + 1 < height && hits(x, y + 1));
            if (!hit && style == ImageEffectOutline::OUTLINE_FULL) {
                const bool up = y > 0, down = y + 1 < height;
                const bool left = x > 0, right = x + 1 < width;
                hit = (up && left && diagonalHits(x - 1, y - 1)) ||
                      (up && right && diagonalHits(x + 1, y - 1)) ||
                      (down && left && diagonalHits(x - 1, y + 1)) ||
                      (down && right && diagonalHits(x + 1, y + 1));
            }
            if (!hit) continue;
            any = true;
            if (ring) ring[rowStart + std::size_t(x)] = 1;
            std::uint8_t* o = out + (rowStart + std::size_t(x)) * 4;
            if (style == ImageEffectOutline::OUTLINE_INNER_TONE) {
                const std::uint8_t* s = image + (rowStart + std::size_t(x)) * 4;
                for (int i = 0; i < 4; ++i) o[i] = toneSample(toneLevels[i], s[i]);
            } else {
                std::memcpy(o, colorBytes, 4);
            }
        }
        rowHasRing[y] = any ? 1 : 0;
    }
};

} // namespace

ImageEffectOutline::ImageEffectOutline(bool enabled) : ImageEffect(enabled) {
    QMParameter colors("colors", "Colors");
    colors.initColorList({QMDoubleColor{0.0, 0.0, 0.0, 1.0}}, true, -1, -1);
    declared().push_back(colors);
    QMParameter style("style", "Outline Style");
    style.initChoice({"Full", "Smooth", "Inner Tone", "Inner Color"}, OUTLINE_SMOOTH);
    declared().push_back(style);
    QMParameter outlineOnly("outlineonly", "Outline Only");
    outlineOnly.initBool();
    declared().push_back(outlineOnly);
}

int ImageEffectOutline::getType() const {
    return EFFECT_OUTLINE;
}

void ImageEffectOutline::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!isEnabledAtFrame(ctx.frame) || !effectutil::isRgba8(image)) return;
    std::vector<QMDoubleColor> list = effectutil::colorsAt(*this, "colors", ctx.frame);
    const std::optional<int> chosen = effectutil::choiceAt(*this, "style", ctx.frame);
    const bool outlineOnly = effectutil::boolAt(*this, "outlineonly", ctx.frame);
    if (list.empty() || !chosen) return;
    const int style = *chosen;
    const bool inner = style == OUTLINE_INNER_TONE || style == OUTLINE_INNER_COLOR;
    if (inner) std::reverse(list.begin(), list.end());

    const int width = image.getWidth();
    const int height = image.getHeight();
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    IntImage out(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    if (out.isEmpty()) return;
    std::memset(out.getData8(), 0, out.getByteCount());

    const bool maskMode = inner && list.size() >= 2;
    std::vector<std::uint8_t> done, ring;
    if (maskMode) {
        done.assign(pixels, 0);
        ring.resize(pixels);
    }
    std::vector<std::uint8_t> rowHasRing(static_cast<std::size_t>(height));

    RingPass pass{};
    pass.width = width;
    pass.height = height;
    pass.style = style;
    pass.inner = inner;
    pass.done = maskMode ? done.data() : nullptr;
    pass.ring = maskMode ? ring.data() : nullptr;
    pass.out = out.getData8();
    pass.rowHasRing = rowHasRing.data();

    for (const QMDoubleColor& color : list) {
        const double components[4] = {color.r, color.g, color.b, color.a};
        for (int i = 0; i < 4; ++i) {
            pass.colorBytes[i] = effectutil::saturateByte(components[i] * 255.0);
            pass.toneLevels[i] = toneLevel(components[i]);
        }
        if (maskMode) std::fill(ring.begin(), ring.end(), std::uint8_t(0));
        pass.image = image.getData8();
        parallelFor(height, [&pass](int y) { pass.row(y); });
        if (maskMode)
            for (std::size_t i = 0; i < pixels; ++i) done[i] |= ring[i];

        // Without a new ring pixel the next colour traces the same (empty) ring; once
        // compositing also stops changing the image, every later colour would repeat this
        // state exactly, so a long list ends here with the same result.
        const bool noRing = std::none_of(rowHasRing.begin(), rowHasRing.end(),
                                         [](std::uint8_t r) { return r != 0; });
        IntImage before;
        if (noRing) before = image;
        if (outlineOnly)
            std::memcpy(image.getData8(), out.getData8(), out.getByteCount());
        else
            image.composite(out, 0, 0, BLEND_NORMAL);
        if (noRing && !before.isEmpty() &&
            std::memcmp(before.getData8(), image.getData8(), image.getByteCount()) == 0)
            break;
    }
}
