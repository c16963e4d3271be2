// Add All Document Colours on a 50-layer 512 x 512 document whose composite holds about a
// quarter of a million distinct colours, beside its render alone and the distinct-colour scan
// alone, so that the nearest-colour chain's share shows; the full chain on a 4,096-colour
// sample for scale.
#include "core/document.h"
#include "core/frameimagedata.h"
#include "core/palettefile.h"
#include "interface/app/editcommands.h"
#include "interface/app/palettecommands.h"
#include "std_core/graphics/intimage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

// Builds a stack of noise layers outside the timed loops, then times the whole colour-adding call,
// the composite render, the distinct-colour scan and the nearest-colour sort as separate cases.
// The first three share photoDocument, so their times can be set against each other. The sort case
// instead takes its colours straight from one small noise image. The counters are filled after the
// loops and show how many colours each run really handled.
constexpr int kLayers = 50;

// Noise with a photo's spread of colours: every pixel its own hashed colour.
IntImage photoLike(int size, std::uint32_t seed) {
    // The colour bytes are the top three bytes of h, where the multiplication mixes best. With
    // seed 1 and i = 0, h is 7919 * 2654435761 modulo 2^32 = 0x360D5A3F, which gives the colour
    // (54, 13, 90). The seed only shifts the index, so the same seed gives the same image in every
    // run.
    IntImage image(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::uint8_t* p = image.getData8();
    for (std::size_t i = 0; i < std::size_t(size) * std::size_t(size); ++i, p += 4) {
        const std::uint32_t h = (std::uint32_t(i) + seed * 7919u) * 2654435761u;
        p[0] = std::uint8_t(h >> 24);
        p[1] = std::uint8_t(h >> 16);
        p[2] = std::uint8_t(h >> 8);
        p[3] = 255;
    }
    return image;
}

std::unique_ptr<Document> photoDocument(int size) {
    auto document = std::make_unique<Document>(size, size);
    document->pixelWidth = size;
    document->pixelHeight = size;
    // Seeds run from 1 to 50, so each layer starts 7919 steps further along the hash sequence than
    // the one before.
    for (int l = 0; l < kLayers; ++l)
        document->insertLayerAt(new DocumentLayer(std::make_shared<FrameImageDataBitmap>(
                                                      photoLike(size, std::uint32_t(l + 1))),
                                                  QMString("Photo")),
                                "");
    return document;
}

void BM_AddDocumentColors_50Layers(benchmark::State& state) {
    auto document = photoDocument(int(state.range(0)));
    // Declared outside the loop so that the count from the last pass can still be read for the
    // counter.
    QMArray<QMRGBColor> distinct;
    for (auto _ : state) {
        QMArray<QMRGBColor> colours = documentColors(*document, kPaletteKeep, &distinct);
        benchmark::DoNotOptimize(colours.data);
    }
    state.counters["distinct"] = double(distinct.count);
}

void BM_RenderImage_50Layers(benchmark::State& state) {
    auto document = photoDocument(int(state.range(0)));
    IntImage image(document->pixelWidth, document->pixelHeight, IntImage::INT_IMG_RGBA,
                   IntImage::INT_IMG_8);
    for (auto _ : state) {
        // Dropped inside the timed loop so that every pass pays for compositing the layers, not
        // for reusing an earlier result.
        document->clearCachedComposite();
        document->renderImage(image, true, currentFrameTime(*document), nullptr);
        benchmark::DoNotOptimize(image.getData8());
    }
}

void BM_CollectUniqueColors_Composite(benchmark::State& state) {
    auto document = photoDocument(int(state.range(0)));
    IntImage image(document->pixelWidth, document->pixelHeight, IntImage::INT_IMG_RGBA,
                   IntImage::INT_IMG_8);
    // Rendered once before timing starts, so the loop measures the scan alone.
    document->renderImage(image, true, currentFrameTime(*document), nullptr);
    QMArray<QMRGBColor> colours;
    for (auto _ : state) {
        collectUniqueColors(image, &colours);
        benchmark::DoNotOptimize(colours.data);
    }
    state.counters["distinct"] = double(colours.count);
}

void BM_SortColorsByNearest_Full(benchmark::State& state) {
    QMArray<QMRGBColor> sample;
    // 64 x 64 gives 4096 pixels, so the sample can't exceed 4096 colours. A larger argument would
    // not enlarge it, and a smaller one trims it from the end.
    const IntImage image = photoLike(64, 3);
    collectUniqueColors(image, &sample);
    while (sample.count > int(state.range(0))) sample.removeAt(sample.count - 1);
    for (auto _ : state) {
        QMArray<QMRGBColor> sorted = sortColorsByNearest(sample);
        benchmark::DoNotOptimize(sorted.data);
    }
    state.counters["colours"] = double(sample.count);
}

BENCHMARK(BM_AddDocumentColors_50Layers)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderImage_50Layers)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectUniqueColors_Composite)->Arg(512)->Unit(benchmark::kMillisecond);
// The argument here is a number of colours, while in the cases above it is the document's edge
// length in pixels.
BENCHMARK(BM_SortColorsByNearest_Full)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
