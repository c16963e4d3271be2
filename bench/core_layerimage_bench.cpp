// Compressed layer images at 2048 x 2048, the bulk of a project save and load, beside the
// Zstandard library alone on the same raw bytes at the same level (the floor).
#include "core/layerimagefile.h"

#include "std_core/graphics/intimage.h"
#include "std_core/graphics/rawimage.h"

#include "bench/benchimages.h"
#include "bench/benchscratch.h"

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The run's folder comes without a trailing slash, and the cases append file names directly, so
// the slash is added here.
std::string scratch() {
    return benchScratchPath() + "/";
}

// Fixed shift and noise state: the save, load and bare Zstandard cases all work on identical
// pixels, which makes their times and ratios comparable.
IntImage makeLayer(int side) {
    return bandedImage(side, 0, 99);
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
    // Read after the loop, from the file the last iteration left; every iteration writes the same
    // name. The save is given the bare name "save", while the file carries the .tsrz ending.
    const double packed = double(fs::file_size(scratch() + "save.tsrz"));
    // Raw bytes over file bytes, so 4 would mean a file a quarter of the raw size. The Zstandard
    // case divides the same raw size, so the two ratios compare directly.
    state.counters["ratio"] = double(rawOf(image).size()) / packed;
    state.counters["bytes"] = packed;
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}

void BM_LayerImageLoad_Level5(benchmark::State& state) {
    const int side = int(state.range(0));
    const IntImage image = makeLayer(side);
    // Written once before the loop, so only loading is timed.
    if (!saveLayerImage(scratch(), "load", image)) state.SkipWithError("save failed");
    IntImage loaded;
    for (auto _ : state) {
        // Each load starts from an empty image rather than the previous result; the reset is part
        // of the timed work.
        loaded = IntImage();
        if (!loadLayerImage(scratch(), "load.tsrz", loaded)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded.getData());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}

void BM_ZstdCompress_Level5(benchmark::State& state) {
    const int side = int(state.range(0));
    const std::vector<std::uint8_t> raw = rawOf(makeLayer(side));
    // The bound is the worst-case compressed size, so the output always fits, and allocating it
    // here keeps that cost out of the loop.
    std::vector<std::uint8_t> packed(ZSTD_compressBound(raw.size()));
    std::size_t size = 0;
    for (auto _ : state) {
        // Level 5 has to match the level of the layer images, or this is no longer their floor.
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
    // Cut to the real compressed length, because ZSTD_decompress needs the exact size of its
    // input, not the bound.
    packed.resize(ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), 5));
    for (auto _ : state) {
        // Allocated and zeroed inside the timed loop, so this floor includes a fresh output
        // buffer, as the load case starts from a fresh image.
        std::vector<std::uint8_t> out(raw.size());
        benchmark::DoNotOptimize(
            ZSTD_decompress(out.data(), out.size(), packed.data(), packed.size()));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}

} // namespace

// Registered in pairs, so each layer-image case is reported right before its Zstandard floor.
BENCHMARK(BM_LayerImageSave_Level5)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZstdCompress_Level5)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayerImageLoad_Level5)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZstdDecompress_Level5)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
