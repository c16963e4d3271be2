// Whole-document renders as the canvas and the exports run them: pixel size with nested layers
// and an effect, full resolution without effects, the onion-skin pattern, and a memcpy of the
// same size so that the composite can be read as a fraction of the copy bandwidth.
#include "benchallocations.h"
#include "benchdocuments.h"
#include "core/document.h"
#include "core/frameimagedata.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/parallel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
using benchdoc::nestedDocument;

void reportAllocations(benchmark::State& state, std::int64_t allocations, std::int64_t renders) {
    state.counters["allocs/render"] =
        benchmark::Counter(double(allocations) / double(std::max<std::int64_t>(renders, 1)));
}

// reuse: 1 keeps the layer images from render to render, 0 frees them after each render.
void BM_RenderImage_Pixel_20Layers_Effects(benchmark::State& state) {
    const int size = int(state.range(0));
    const bool reuse = state.range(1) != 0;
    auto d = nestedDocument(size * 2, size, 1);
    IntImage target(size * 2, size * 2, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    // The first render re-creates the target and fills the buffers; the counts are per render
    // after it.
    d->renderImage(target, true, {0, 0.0f}, nullptr);
    if (!reuse) d->releaseRenderBuffers();
    std::int64_t allocations = 0, renders = 0;
    for (auto _ : state) {
        const std::int64_t before = allocationCount.load();
        d->renderImage(target, true, {0, 0.0f}, nullptr);
        if (!reuse) d->releaseRenderBuffers();
        allocations += allocationCount.load() - before;
        ++renders;
        benchmark::DoNotOptimize(target.getData());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
    reportAllocations(state, allocations, renders);
}
BENCHMARK(BM_RenderImage_Pixel_20Layers_Effects)
    ->Args({256, 1})
    ->Args({256, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_RenderImage_Full_10Bitmaps(benchmark::State& state) {
    const int size = int(state.range(0));
    const bool reuse = state.range(1) != 0;
    auto d = benchdoc::bitmapStack(size, 10);
    IntImage target(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    d->renderImage(target, false, {0, 0.0f}, nullptr);
    if (!reuse) d->releaseRenderBuffers();
    std::int64_t allocations = 0, renders = 0;
    for (auto _ : state) {
        const std::int64_t before = allocationCount.load();
        d->renderImage(target, false, {0, 0.0f}, nullptr);
        if (!reuse) d->releaseRenderBuffers();
        allocations += allocationCount.load() - before;
        ++renders;
        benchmark::DoNotOptimize(target.getData());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
    reportAllocations(state, allocations, renders);
}
BENCHMARK(BM_RenderImage_Full_10Bitmaps)
    ->Args({2048, 1})
    ->Args({2048, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The canvas with onion skins: the current frame and its four neighbours, one render each.
void BM_RenderImage_OnionSkin_5Frames(benchmark::State& state) {
    const int size = int(state.range(0));
    auto d = nestedDocument(size * 2, size, 5);
    std::vector<IntImage> targets(
        5, IntImage(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8));
    d->renderImage(targets[0], true, {0, 0.0f}, nullptr);
    std::int64_t allocations = 0, renders = 0;
    for (auto _ : state) {
        const std::int64_t before = allocationCount.load();
        for (int f = 0; f < 5; ++f) {
            d->renderImage(targets[std::size_t(f)], true, {f, float(f) / 4.0f}, nullptr);
            ++renders;
        }
        allocations += allocationCount.load() - before;
        benchmark::DoNotOptimize(targets[0].getData());
    }
    state.SetItemsProcessed(state.iterations() * 5 * std::int64_t(size) * size);
    reportAllocations(state, allocations, renders);
}
BENCHMARK(BM_RenderImage_OnionSkin_5Frames)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

// The copy bandwidth of one RGBA8 image of the size, row-parallel like the composite.
void BM_Memcpy_RGBA8(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage a(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    IntImage b(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::memset(a.getData(), 7, a.getByteCount());
    std::memset(b.getData(), 0, b.getByteCount());
    const std::size_t rowBytes = std::size_t(size) * 4;
    for (auto _ : state) {
        const std::uint8_t* from = a.getData8();
        std::uint8_t* to = b.getData8();
        parallelFor(size, [&](int row) {
            std::memcpy(to + std::size_t(row) * rowBytes, from + std::size_t(row) * rowBytes,
                        rowBytes);
        });
        benchmark::DoNotOptimize(b.getData());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
    // Bytes read plus bytes written.
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t(a.getByteCount()));
}
BENCHMARK(BM_Memcpy_RGBA8)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
