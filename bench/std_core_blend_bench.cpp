// Blend kernels per mode over a 1024 × 1024 RGBA buffer with one fixed colour: the per-pixel
// entry points (blendPixel8/16) and the same kernels inlined into the loop through
// blend::withMode, as the composite loops use them.
#include "std_core/graphics/blendmode.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Runs one template, blendBuffer, over every combination of blend mode, sample width and call
// style. Each case reads a fixed pseudo-random backdrop, blends one constant colour over every
// pixel and writes to a separate target. The registration lambda at the end uses the mode number
// both as the kernel selector and as the index into this name table, so the order here has to
// follow the mode numbering.
const char* const kModeNames[] = {"Normal", "Screen",   "Overlay",   "Hue",
                                  "Add",    "Multiply", "SoftLight", "HardLight",
                                  "Darken", "Lighten",  "Erase",     "OpacityMask"};

// A deterministic backdrop with every alpha from transparent to opaque, so that the kernels'
// early returns and branches are taken in realistic proportions.
template <typename Sample> std::vector<Sample> makeBackdrop(int side) {
    // The largest sample value. M + 1 is 256 or 65536, so the modulo below simply keeps the low 8
    // or 16 bits of the shifted state.
    constexpr unsigned M = sizeof(Sample) == 1 ? 255u : 65535u;
    std::vector<Sample> pixels(std::size_t(side) * side * 4);
    std::uint32_t state = 0x12345678u;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // The shift discards the lowest bits, which repeat after short periods in a generator of
        // this kind. The fixed starting state gives every case of one sample width the same
        // backdrop.
        pixels[i] = Sample((state >> 8) % (M + 1));
    }
    return pixels;
}

const QMDoubleColor kColor(0.8, 0.35, 0.1, 0.75);

template <typename Sample, bool Inlined> void blendBuffer(benchmark::State& state, int mode) {
    const int side = int(state.range(0));
    const std::vector<Sample> source = makeBackdrop<Sample>(side);
    std::vector<Sample> target(source.size());
    const std::size_t count = std::size_t(side) * side;
    for (auto _ : state) {
        const Sample* in = source.data();
        Sample* out = target.data();
        if constexpr (Inlined) {
            // The run-time mode is resolved once, outside the pixel loop. The lambda receives an
            // object whose type carries the mode as a compile-time constant, so apply needs no
            // mode lookup per pixel.
            blend::withMode(mode, [&](auto m) {
                for (std::size_t i = 0; i < count; ++i) {
                    // Blending works on a local copy, which leaves the source untouched. Blending
                    // in place would feed each pass the previous result and let the colours drift.
                    Sample p[4] = {in[4 * i], in[4 * i + 1], in[4 * i + 2], in[4 * i + 3]};
                    blend::apply<decltype(m)::value>(p, kColor);
                    for (int k = 0; k < 4; ++k) out[4 * i + k] = p[k];
                }
            });
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                Sample p[4] = {in[4 * i], in[4 * i + 1], in[4 * i + 2], in[4 * i + 3]};
                if constexpr (sizeof(Sample) == 1)
                    blendPixel8(p, kColor, mode);
                else
                    blendPixel16(p, kColor, mode);
                for (int k = 0; k < 4; ++k) out[4 * i + k] = p[k];
            }
        }
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the target's contents as observed, so the stores can't be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(count));
}

const bool kRegistered = [] {
    // Twelve modes with four variants each give 48 cases, each over 1024 * 1024 = 1048576 pixels.
    for (int mode = 0; mode < 12; ++mode) {
        const std::string name = kModeNames[mode];
        benchmark::RegisterBenchmark(("BM_BlendPixel8_" + name).c_str(),
                                     blendBuffer<std::uint8_t, false>, mode)
            ->Arg(1024);
        benchmark::RegisterBenchmark(("BM_BlendPixel16_" + name).c_str(),
                                     blendBuffer<std::uint16_t, false>, mode)
            ->Arg(1024);
        benchmark::RegisterBenchmark(("BM_BlendKernel8_" + name).c_str(),
                                     blendBuffer<std::uint8_t, true>, mode)
            ->Arg(1024);
        benchmark::RegisterBenchmark(("BM_BlendKernel16_" + name).c_str(),
                                     blendBuffer<std::uint16_t, true>, mode)
            ->Arg(1024);
    }
    return true;
}();

} // namespace
