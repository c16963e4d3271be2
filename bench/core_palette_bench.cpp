// Collecting a palette from an imported image: 2048 x 2048 pixels holding 50,000 distinct
// colours in scattered order, the case that makes a pixels-times-colours scan hang.
#include "core/palettefile.h"

#include "std_core/graphics/intimage.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

IntImage manyColours(int side, int distinct, int bitDepth) {
    IntImage image(side, side, IntImage::INT_IMG_RGBA, bitDepth);
    const std::size_t pixels = std::size_t(side) * std::size_t(side);
    for (std::size_t i = 0; i < pixels; ++i) {
        // A multiplier coprime to the count scatters the colours over the image.
        const std::uint32_t k = std::uint32_t((i * 7919u) % std::size_t(distinct));
        const std::uint32_t rgb = (k * 2654435761u) & 0xFFFFFFu; // one-to-one on 24 bits
        const std::uint8_t samples[4] = {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8),
                                         std::uint8_t(rgb), 255};
        for (int c = 0; c < 4; ++c) {
            if (bitDepth == IntImage::INT_IMG_8)
                image.getData8()[i * 4 + std::size_t(c)] = samples[c];
            else
                image.getData16()[i * 4 + std::size_t(c)] = std::uint16_t(samples[c] * 257);
        }
    }
    return image;
}

void collect(benchmark::State& state, int bitDepth) {
    const int side = int(state.range(0));
    const IntImage image = manyColours(side, 50000, bitDepth);
    QMArray<QMRGBColor> palette;
    for (auto _ : state) {
        collectUniqueColors(image, &palette);
        benchmark::DoNotOptimize(palette.data);
    }
    state.counters["colours"] = double(palette.count);
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}

void BM_CollectUniqueColors_50000_RGBA8(benchmark::State& state) {
    collect(state, IntImage::INT_IMG_8);
}
void BM_CollectUniqueColors_50000_RGBA16(benchmark::State& state) {
    collect(state, IntImage::INT_IMG_16);
}

BENCHMARK(BM_CollectUniqueColors_50000_RGBA8)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectUniqueColors_50000_RGBA16)->Arg(2048)->Unit(benchmark::kMillisecond);

} // namespace
