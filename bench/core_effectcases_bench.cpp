// Effect cases beyond the defaults that the per-prototype cases measure: particle systems that
// draw many particles, and the mirror's per-pixel passes on a large image.
#include "core/imageeffect/imageeffectmirror.h"
#include "core/imageeffect/imageeffectparticles.h"
#include "tests/support/effectfixtures.h"

#include "bench/benchapply.h"

#include <benchmark/benchmark.h>

namespace {

// A 32² disc in the middle of a transparent layer: the particles' sprite.
IntImage smallSprite(int size) {
    IntImage layer(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    layer.fill(QMDoubleColor{0.0, 0.0, 0.0, 0.0});
    // Subtracting half of the sprite's 32 pixels centres it: in a 512 layer it covers 240 to 271
    // on both axes.
    layer.paste(effectfixture::sprite(32), size / 2 - 16, size / 2 - 16);
    return layer;
}

// The shared body of the particle cases. Everything but kind, count and time is fixed here, so two
// cases that differ in one argument show the cost of that argument alone. One effect object serves
// all iterations; only the image is copied afresh.
void particles(benchmark::State& state, int kind, int count, float time) {
    const int size = int(state.range(0));
    const IntImage source = smallSprite(size);
    ImageEffectParticles effect(true);
    effect.pParticleType = kind;
    effect.pNumParticles = count;
    effect.pSpeed = 20.0f;
    effect.pSpeedRange = 10.0f;
    effect.pDirectionRange = 90.0f;
    effect.pRotationSpeed = 30.0f;
    effect.pEmitterRandomness = 0.5f;
    EffectRenderContext ctx = effectfixture::context(size, nullptr);
    // Set before the timing starts, because every iteration renders this same moment.
    ctx.time = time;
    timeEffectApply(state, effect, source, ctx);
}

void BM_Particles_Field20_RGBA8(benchmark::State& state) {
    particles(state, ParticleSettings::PARTICLES_FIELD, 20, 3.0f);
}
// The same field at the same time with 25 times the particles of the case above, which separates
// the cost per particle from the fixed cost.
void BM_Particles_Field500_RGBA8(benchmark::State& state) {
    particles(state, ParticleSettings::PARTICLES_FIELD, 500, 3.0f);
}
void BM_Particles_Stream100_60s_RGBA8(benchmark::State& state) {
    particles(state, ParticleSettings::PARTICLES_STREAM, 100, 60.0f);
}
// Ten times the time of the case above with the same count, so any growth of the cost with elapsed
// time shows up.
void BM_Particles_Stream100_600s_RGBA8(benchmark::State& state) {
    particles(state, ParticleSettings::PARTICLES_STREAM, 100, 600.0f);
}

// The older mirror's layer axes map every pixel through the layer matrix and back, in order.
void BM_Mirror_LayerAxis_RGBA8(benchmark::State& state) {
    const int size = int(state.range(0));
    const IntImage source = effectfixture::photo(size);
    ImageEffectMirror effect(true);
    effect.setVersion(1);
    effect.getParameterPointer(effect.getAxisIndex(), 0)->setChoiceIndex(9);
    // The context is built with this layer's address, so the layer must stay alive until the
    // timing ends.
    effectfixture::FixtureLayer layer(size);
    EffectRenderContext ctx = effectfixture::context(size, &layer);
    // Tilts the layer's axes against the pixel grid, so the mapping through the matrix does not
    // fall along rows or columns. It must follow the building of the context and precede the
    // timing.
    ctx.layerMatrix.makeRotation(Point3f{0.0f, 0.0f, -1.0f}, 10.0f);
    timeEffectApply(state, effect, source, ctx);
}

void BM_Mirror_ContentTop_RGBA8(benchmark::State& state) {
    const int size = int(state.range(0));
    // The sprite has a transparent surround, unlike the photo, so the top of its content is
    // distinct from the top of the image.
    const IntImage source = effectfixture::sprite(size);
    ImageEffectMirror effect(true);
    effect.getParameterPointer(effect.getAxisIndex(), 0)
        ->setChoiceIndex(ImageEffectMirror::MIRROR_CONTENT_TOP);
    effect.getParameterPointer(effect.getOpacityIndex(), 0)->setDouble(0.5);
    timeEffectApply(state, effect, source, effectfixture::context(size, nullptr));
}

} // namespace

// Arg is the image side that the cases read through state.range(0). Wall time is reported because
// CPU time would by default cover the main thread only.
BENCHMARK(BM_Particles_Field20_RGBA8)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Particles_Field500_RGBA8)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Particles_Stream100_60s_RGBA8)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Particles_Stream100_600s_RGBA8)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The mirror cases use 2048² images, 16 times the pixels of the particle cases.
BENCHMARK(BM_Mirror_LayerAxis_RGBA8)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mirror_ContentTop_RGBA8)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
