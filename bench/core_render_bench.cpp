// Whole-document renders as the canvas and the exports run them: pixel size with nested layers
// and an effect, full resolution without effects, the onion-skin pattern, and a memcpy of the
// same size so that the composite can be read as a fraction of the copy bandwidth.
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

// Every allocation of the process is counted, so that a render's allocations can be reported.
namespace {
std::atomic<std::int64_t> allocationCount{0};
}

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Brightens the red of visible pixels, row-parallel, like a cheap colour effect.
class BenchEffect : public ImageEffect {
public:
    BenchEffect() : ImageEffect(true) {}
    const char* getName() const override { return "Bench effect"; }
    int getType() const override { return 992; }
    void apply(IntImage& image, const EffectRenderContext& ctx) override {
        (void)ctx;
        if (image.getBitDepth() != IntImage::INT_IMG_8 || image.getChannels() != 4) return;
        const std::size_t rowSamples = std::size_t(image.getWidth()) * 4;
        std::uint8_t* data = image.getData8();
        parallelFor(image.getHeight(), [&](int row) {
            std::uint8_t* p = data + std::size_t(row) * rowSamples;
            for (std::size_t i = 0; i < rowSamples; i += 4)
                if (p[i + 3]) p[i] = std::uint8_t(std::min(255, p[i] + 10));
        });
    }
    ImageEffect* createNew() const override { return new BenchEffect(); }
};

// A quarter transparent, the rest opaque noise, so that every layer covers most pixels.
IntImage patterned(int size, std::uint32_t seed) {
    IntImage image(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::uint8_t* p = image.getData8();
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < std::size_t(size) * std::size_t(size); ++i, p += 4) {
        state = state * 1664525u + 1013904223u;
        p[0] = std::uint8_t(state >> 24);
        p[1] = std::uint8_t(state >> 16);
        p[2] = std::uint8_t(state >> 8);
        p[3] = (state & 0x30) ? 255 : 0;
    }
    return image;
}

DocumentLayer* bitmapLayer(Document& d, int size, std::uint32_t seed) {
    auto* layer = new DocumentLayer(std::make_shared<FrameImageDataBitmap>(patterned(size, seed)),
                                    QMString("layer"));
    while (layer->frames.count < d.animation.frameCount) layer->insertFrame(-1);
    return layer;
}

// Canvas canvasSize², pixel size pixelSize², frames frames: 17 top-level bitmap layers and one
// more with three children (one parent-masked), the effect on the nested parent and the master.
// The first four top-level layers hold a different image per frame.
std::unique_ptr<Document> nestedDocument(int canvasSize, int pixelSize, int frames) {
    auto d = std::make_unique<Document>(canvasSize, canvasSize);
    d->pixelWidth = d->pixelHeight = pixelSize;
    d->animation.frameCount = frames;
    d->master.insertFrame(frames - 1);
    std::uint32_t seed = 1;
    for (int i = 0; i < 16; ++i) {
        DocumentLayer* layer = bitmapLayer(*d, canvasSize, seed++);
        if (i < 4 && frames > 1) {
            layer->setPerFrameImages(true, false);
            for (int f = 1; f < frames; ++f)
                layer->frames[f].image =
                    std::make_shared<FrameImageDataBitmap>(patterned(canvasSize, seed++));
        }
        d->addLayerAtPath(layer, QMString(""));
    }
    DocumentLayer* parent = bitmapLayer(*d, canvasSize, seed++);
    d->addLayerAtPath(parent, QMString(""));
    for (int c = 0; c < 3; ++c) {
        DocumentLayer* child = bitmapLayer(*d, canvasSize, seed++);
        child->parentMasked = c == 1;
        child->blendMode = c == 2 ? 5 : 0; // one multiply
        parent->insertChild(child, -1);
    }
    parent->insertEffect(new BenchEffect(), -1);
    parent->fxToChildren = true;
    d->master.insertEffect(new BenchEffect(), -1);
    d->pixelPreview = true;
    return d;
}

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
    auto d = std::make_unique<Document>(size, size);
    d->pixelPreview = false;
    for (int i = 0; i < 10; ++i)
        d->addLayerAtPath(bitmapLayer(*d, size, std::uint32_t(i + 1)), QMString(""));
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
