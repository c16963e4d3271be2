// Compressed layer images at 2048 x 2048, the bulk of a project save and load, beside the
// Zstandard library alone on the same raw bytes at the same level (the floor).
#include "core/layerimagefile.h"

#include "std_core/graphics/intimage.h"
#include "std_core/graphics/rawimage.h"

#include "bench/benchscratch.h"

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string scratch() {
    return benchScratchPath() + "/";
}

// Pixel-art-like content: flat tiles of a few colours on transparency, with a noisy band (a
// painted, shaded region) so that the compressor has real work.
IntImage makeLayer(int side) {
    IntImage image(side, side, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::uint32_t state = 99;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::uint8_t p[4] = {0, 0, 0, 0};
            const int tile = (x / 16) * 7 + (y / 16) * 13;
            if (tile % 5 != 0) {
                p[0] = std::uint8_t(40 * (tile % 6));
                p[1] = std::uint8_t(60 * (tile % 4));
                p[2] = std::uint8_t(30 * (tile % 8));
                p[3] = 255;
            }
            if (y > side / 2 && y < side / 2 + side / 8) {
                state = state * 1664525u + 1013904223u;
                p[0] = std::uint8_t(p[0] + (state >> 29));
                p[3] = 255;
            }
            std::copy(p, p + 4, image.getData8() + image.sampleIndex(x, y));
        }
    return image;
}

std::vector<std::uint8_t> rawOf(const IntImage& image) {
    std::vector<std::uint8_t> raw;
    encodeRawImage(image, raw);
    return raw;
}

void BM_LayerImageSave_Level5(benchmark::State& state) {
    const int side = int(state.range(0));
    const IntImage image = makeLayer(side);
    for (auto _ : state)
        if (!saveLayerImage(scratch(), "save", image)) state.SkipWithError("save failed");
    const double packed = double(fs::file_size(scratch() + "save.tsrz"));
    state.counters["ratio"] = double(rawOf(image).size()) / packed;
    state.counters["bytes"] = packed;
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}

void BM_LayerImageLoad_Level5(benchmark::State& state) {
    const int side = int(state.range(0));
    const IntImage image = makeLayer(side);
    if (!saveLayerImage(scratch(), "load", image)) state.SkipWithError("save failed");
    IntImage loaded;
    for (auto _ : state) {
        loaded = IntImage();
        if (!loadLayerImage(scratch(), "load.tsrz", loaded)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded.getData());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}

void BM_ZstdCompress_Level5(benchmark::State& state) {
    const int side = int(state.range(0));
    const std::vector<std::uint8_t> raw = rawOf(makeLayer(side));
    std::vector<std::uint8_t> packed(ZSTD_compressBound(raw.size()));
    std::size_t size = 0;
    for (auto _ : state) {
        size = ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), 5);
        benchmark::DoNotOptimize(size);
    }
    state.counters["ratio"] = double(raw.size()) / double(size);
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}

void BM_ZstdDecompress_Level5(benchmark::State& state) {
    const int side = int(state.range(0));
    const std::vector<std::uint8_t> raw = rawOf(makeLayer(side));
    std::vector<std::uint8_t> packed(ZSTD_compressBound(raw.size()));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), 5));
    for (auto _ : state) {
        std::vector<std::uint8_t> out(raw.size());
        benchmark::DoNotOptimize(
            ZSTD_decompress(out.data(), out.size(), packed.data(), packed.size()));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}

} // namespace

BENCHMARK(BM_LayerImageSave_Level5)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZstdCompress_Level5)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayerImageLoad_Level5)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZstdDecompress_Level5)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
