// The heavy settings of the shape effects: repeat filling the image with a small tile at a
// 1-pixel step, and the round autoshade on a large solid disc, whose light shift redraws every
// depth layer.
#include "core/imageeffect/imageeffectautoshade.h"
#include "core/imageeffect/imageeffectrepeat.h"
#include "tests/support/effectfixtures.h"

#include "bench/benchapply.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Repeat_FillStep1_Tile64(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage source(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    source.fill(QMDoubleColor{0, 0, 0, 0});
    const IntImage tile = effectfixture::sprite(64);
    source.paste(tile, size / 2, size / 2);
    ImageEffectRepeat effect(true);
    const PixelRect b = tile.getOpaqueBounds();
    effect.findParameter("spacingx", 0)->setInt(1 - b.width);
    effect.findParameter("spacingy", 0)->setInt(1 - b.height);
    timeEffectOnLayer(state, effect, source);
}
BENCHMARK(BM_Repeat_FillStep1_Tile64)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Autoshade_Round_Disc(benchmark::State& state) {
    ImageEffectAutoshade effect(true);
    timeEffectOnLayer(state, effect, effectfixture::sprite(int(state.range(0))));
}
BENCHMARK(BM_Autoshade_Round_Disc)
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
