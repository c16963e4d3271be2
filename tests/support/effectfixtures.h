// The two images every effect is tested and measured on, at the document pixel size: a "sprite"
// (a disc of three flat colours on transparency) and a "photo" (a smooth gradient with noise,
// so many distinct colours). Header-only so the benchmarks can use them too.
#pragma once

#include "core/imageeffect/imageeffect.h"
#include "std_core/graphics/intimage.h"

#include <cstdint>

namespace effectfixture {

inline std::uint32_t hash32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline IntImage sprite(int size) {
    IntImage image(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    const float c = size * 0.5f;
    const float r = size * 0.4f;
    const std::uint8_t colours[3][4] = {{220, 60, 40, 255}, {250, 200, 60, 255}, {40, 40, 90, 255}};
    std::uint8_t* p = image.getData8();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x, p += 4) {
            const float dx = x + 0.5f - c, dy = y + 0.5f - c;
            const float d2 = dx * dx + dy * dy;
            if (d2 > r * r) {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            const int band = d2 < r * r * 0.2f ? 1 : (dx + dy > 0 ? 2 : 0);
            for (int i = 0; i < 4; ++i) p[i] = colours[band][i];
        }
    }
    return image;
}

inline IntImage photo(int size) {
    IntImage image(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::uint8_t* p = image.getData8();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x, p += 4) {
            const std::uint32_t n = hash32(std::uint32_t(y * size + x));
            const int noise = int(n & 15) - 8;
            auto clamp = [](int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            p[0] = clamp(x * 255 / size + noise);
            p[1] = clamp(y * 255 / size + noise);
            p[2] = clamp((x + y) * 127 / size + int((n >> 4) & 15) - 8);
            p[3] = 255;
        }
    }
    return image;
}

// A layer as an effect sees it: its pivot at the centre and its key image covering the image.
class FixtureLayer : public EffectLayerView {
public:
    explicit FixtureLayer(int size) : size_(float(size)) {}
    Point3f getPivot() const override { return Point3f{size_ * 0.5f, size_ * 0.5f, 0.0f}; }
    Point3f getKeyImageAreaMin() const override { return Point3f{0.0f, 0.0f, 0.0f}; }
    Point3f getKeyImageAreaMax() const override { return Point3f{size_, size_, 0.0f}; }

private:
    float size_;
};

// The context the renderer would build for a layer filling a document of the image's size.
inline EffectRenderContext context(int size, const EffectLayerView* layer, int frame = 0) {
    EffectRenderContext ctx;
    ctx.documentWidth = ctx.documentHeight = size;
    ctx.pixelWidth = ctx.pixelHeight = size;
    ctx.frame = frame;
    ctx.time = frame / 4.0f;
    ctx.layer = layer;
    ctx.palette = {QMRGBColor{0, 0, 0, 255}, QMRGBColor{255, 255, 255, 255},
                   QMRGBColor{220, 60, 40, 255}, QMRGBColor{40, 40, 90, 255}};
    return ctx;
}

// Runs the effect on the image at the frame with the context of a layer filling it.
inline void applyEffect(ImageEffect& effect, IntImage& image, int frame = 0) {
    FixtureLayer layer(image.getWidth());
    effect.apply(image, context(image.getWidth(), &layer, frame));
}

} // namespace effectfixture
