// The raw layer-image codec, which every project save and load runs for each layer: writing and
// reading 4096 x 4096 images, RGBA8 (whole buffer at once) and RGB16 (converted row by row).
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/rawimage.h"

#include "bench/benchscratch.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Times saving and loading of square raw images through a scratch file. A generator fills an image
// of the requested format and depth before the timed loop; the two write cases share one routine,
// while the read case first writes its own file and then loads it repeatedly. Write and read use
// different file names, so neither depends on the other having run.
const std::string& scratch() {
    return benchScratchPath();
}

IntImage makeImage(int side, int format, int depth) {
    IntImage image(side, side, format, depth);
    // A fixed start value makes the image identical on each run.
    std::uint32_t state = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The top byte
            // is used below because the low bits of such a sequence repeat after short periods.
            state = state * 1664525u + 1013904223u;
            // Mixes smooth ramps, noise and a checkerboard of 64-pixel squares. With three
            // channels the fourth value is left out.
            const unsigned p[4] = {unsigned(x & 255), unsigned(y & 255), state >> 24,
                                   (x / 64 + y / 64) % 2 ? 255u : 0u};
            const std::size_t i = image.sampleIndex(x, y);
            for (int c = 0; c < image.getChannels(); ++c) {
                if (depth == IntImage::INT_IMG_8)
                    image.getData8()[i + c] = std::uint8_t(p[c]);
                else
                    image.getData16()[i + c] = std::uint16_t(p[c] * 257);
            }
        }
    return image;
}

// A depth other than INT_IMG_8 is filled as 16-bit by makeImage.
void rawWrite(benchmark::State& state, int format, int depth) {
    const int side = int(state.range(0));
    const IntImage image = makeImage(side, format, depth);
    const std::string path = scratch() + "/write.tsr";
    for (auto _ : state)
        if (!writeRawImage(path, &image)) state.SkipWithError("write failed");
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}

void BM_RawWrite_RGBA8(benchmark::State& state) {
    rawWrite(state, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
}
void BM_RawWrite_RGB16(benchmark::State& state) {
    rawWrite(state, IntImage::INT_IMG_RGB, IntImage::INT_IMG_16);
}

void BM_RawRead_RGBA8(benchmark::State& state) {
    const int side = int(state.range(0));
    const IntImage image = makeImage(side, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    const std::string path = scratch() + "/read.tsr";
    if (!writeRawImage(path, &image)) state.SkipWithError("write failed");
    IntImage loaded;
    for (auto _ : state) {
        // A fresh image each time, as a project load has.
        loaded = IntImage();
        if (!readRawImage(path, &loaded)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(loaded.getData());
    }
    // Items are pixels, so rates can be compared across formats with different bytes per pixel.
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}

} // namespace

BENCHMARK(BM_RawWrite_RGBA8)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWrite_RGB16)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawRead_RGBA8)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
