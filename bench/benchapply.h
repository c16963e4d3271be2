// The loop of the effect and image-pass benchmarks: each iteration works on a fresh copy of the
// source (the copy is not timed), and the case reports source pixels per second.
#pragma once

#include "core/imageeffect/imageeffect.h"
#include "tests/support/effectfixtures.h"
#include "std_core/graphics/intimage.h"

#include <benchmark/benchmark.h>

#include <cstdint>

template <typename Apply>
void timeOnCopies(benchmark::State& state, const IntImage& source, Apply&& apply) {
    IntImage image;
    for (auto _ : state) {
        state.PauseTiming();
        image = source;
        state.ResumeTiming();
        apply(image);
        benchmark::DoNotOptimize(image.getData());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(source.getWidth()) *
                            source.getHeight());
}

inline void timeEffectApply(benchmark::State& state, ImageEffect& effect, const IntImage& source,
                            const EffectRenderContext& ctx) {
    timeOnCopies(state, source, [&](IntImage& image) { effect.apply(image, ctx); });
}

// The same in the context the renderer builds for a layer filling a square document of the
// source's size.
inline void timeEffectOnLayer(benchmark::State& state, ImageEffect& effect,
                              const IntImage& source) {
    const int size = source.getWidth();
    effectfixture::FixtureLayer layer(size);
    timeEffectApply(state, effect, source, effectfixture::context(size, &layer));
}
