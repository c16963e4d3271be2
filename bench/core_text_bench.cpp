// The text effect at the document pixel size on the two effect fixtures (a 512² sprite and a
// 512² photo), and at 1024² with a long wrapped text.
#include "core/imageeffect/imageeffecttext.h"
#include "std_core/graphics/intimage.h"
#include "tests/support/effectfixtures.h"

#include "bench/benchapply.h"

#include <benchmark/benchmark.h>

namespace {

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
BENCHMARK_CAPTURE(BM_TextEffect, Sprite, effectfixture::sprite, 0)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextEffect, Photo, effectfixture::photo, 0)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextEffect, LongTextPhoto, effectfixture::photo, 2000)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond);

} // namespace
