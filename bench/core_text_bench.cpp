// The text effect at the document pixel size on the two effect fixtures (a 512² sprite and a
// 512² photo), and at 1024² with a long wrapped text.
#include "core/imageeffect/imageeffecttext.h"

#include "std_core/graphics/intimage.h"

#include "bench/benchapply.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

// A disc with a three-colour fill on transparency.
IntImage sprite(int side) {
    IntImage image(side, side, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    const float c = side * 0.5f, r = side * 0.4f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float d = std::hypot(x - c, y - c);
            std::uint8_t p[4] = {0, 0, 0, 0};
            if (d < r) {
                const int band = int(3 * d / r);
                const std::uint8_t colours[3][3] = {{220, 60, 40}, {40, 180, 90}, {30, 60, 200}};
                p[0] = colours[band][0], p[1] = colours[band][1], p[2] = colours[band][2];
                p[3] = 255;
            }
            std::copy(p, p + 4, image.getData8() + image.sampleIndex(x, y));
        }
    return image;
}

// A smooth gradient with noise: many distinct colours, opaque.
IntImage photo(int side) {
    IntImage image(side, side, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::uint32_t state = 0x9E3779B9u;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28) - 8;
            auto clampByte = [](int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            std::uint8_t p[4] = {clampByte(x * 255 / side + noise),
                                 clampByte(y * 255 / side + noise),
                                 clampByte((x + y) * 127 / side + noise), 255};
            std::copy(p, p + 4, image.getData8() + image.sampleIndex(x, y));
        }
    return image;
}

void BM_TextEffect(benchmark::State& state, IntImage (*fixture)(int), int textLength) {
    const int side = int(state.range(0));
    const IntImage source = fixture(side);
    ImageEffectText effect(true);
    effect.setFontByName("DejaVu Sans Book");
    if (textLength > 0) {
        effect.displayText.clear();
        for (int i = 0; int(effect.displayText.size()) < textLength; ++i)
            effect.displayText += i % 9 == 8 ? "tempor\n" : "lorem ipsum ";
    }
    EffectRenderContext ctx;
    ctx.documentWidth = ctx.documentHeight = side;
    timeEffectApply(state, effect, source, ctx);
    state.SetLabel("pixels");
}
BENCHMARK_CAPTURE(BM_TextEffect, Sprite, sprite, 0)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextEffect, Photo, photo, 0)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextEffect, LongTextPhoto, photo, 2000)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond);

} // namespace
