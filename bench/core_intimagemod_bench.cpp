// The image adjustments one pass at a time on the photo fixture, and the effects built on them
// with settings away from their neutral defaults (the registry cases run the defaults, where
// the colour adjustments have nothing to do).
#include "core/imageeffect/imageeffectcoloradjustments.h"
#include "core/imageeffect/imageeffectcolorize.h"
#include "core/imageeffect/intimagemod.h"
#include "tests/support/effectfixtures.h"

#include "bench/benchapply.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

template <typename Mod> void adjustmentPass(benchmark::State& state, double amount) {
    const int size = int(state.range(0));
    const IntImage source = effectfixture::photo(size);
    Mod mod(amount);
    timeOnCopies(state, source, [&](IntImage& image) { mod.apply(image); });
}

void BM_IntImageMod_Saturation_RGBA8(benchmark::State& state) {
    adjustmentPass<IntImageModSaturation>(state, 70.0);
}
void BM_IntImageMod_HueShift_RGBA8(benchmark::State& state) {
    adjustmentPass<IntImageModHueShift>(state, 70.0);
}
// Darkening, so the pass includes its saturation follow-up.
void BM_IntImageMod_Exposure_RGBA8(benchmark::State& state) {
    adjustmentPass<IntImageModExposure>(state, 30.0);
}
void BM_IntImageMod_Contrast_RGBA8(benchmark::State& state) {
    adjustmentPass<IntImageModContrast>(state, 70.0);
}
BENCHMARK(BM_IntImageMod_Saturation_RGBA8)
    ->Arg(512)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_IntImageMod_HueShift_RGBA8)
    ->Arg(512)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_IntImageMod_Exposure_RGBA8)
    ->Arg(512)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_IntImageMod_Contrast_RGBA8)
    ->Arg(512)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void runEffect(benchmark::State& state, ImageEffect& effect) {
    timeEffectOnLayer(state, effect, effectfixture::photo(int(state.range(0))));
}

// All four adjustments away from 50, on either fixture: the sprite's flat colours and
// transparent surround, the photo's many colours.
void BM_Effect_Color_Adjustments_AllFour(benchmark::State& state, IntImage (*fixture)(int)) {
    ImageEffectColorAdjustments effect(true);
    effect.getParameterPointer(effect.exposureIndex, 0)->setDouble(40.0);
    effect.getParameterPointer(effect.contrastIndex, 0)->setDouble(60.0);
    effect.getParameterPointer(effect.saturationIndex, 0)->setDouble(60.0);
    effect.getParameterPointer(effect.hueShiftIndex, 0)->setDouble(70.0);
    timeEffectOnLayer(state, effect, fixture(int(state.range(0))));
}
BENCHMARK_CAPTURE(BM_Effect_Color_Adjustments_AllFour, Sprite, effectfixture::sprite)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Effect_Color_Adjustments_AllFour, Photo, effectfixture::photo)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void colorizeVersion1(benchmark::State& state, int style) {
    ImageEffectColorize effect(true);
    effect.setVersion(1);
    effect.findParameter("style", 0)->setChoiceIndex(style);
    effect.findParameter("amount", 0)->setDouble(0.5);
    runEffect(state, effect);
}
void BM_Effect_Colorize_Version1Hue_Photo(benchmark::State& state) {
    colorizeVersion1(state, 0);
}
void BM_Effect_Colorize_Version1Solid_Photo(benchmark::State& state) {
    colorizeVersion1(state, 1);
}
BENCHMARK(BM_Effect_Colorize_Version1Hue_Photo)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Effect_Colorize_Version1Solid_Photo)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
