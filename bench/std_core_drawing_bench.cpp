// Drawing primitives at the sizes the tools and effects use them: a soft dab per mouse move, a
// long thick stroke, a full-canvas flood fill and the distance transform behind glow and shadow.
#include "std_core/graphics/drawing.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/point.h"
#include "std_core/graphics/qmcolor.h"
#include "std_core/platform/parallel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

IntImage solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
               std::uint8_t a) {
    IntImage image(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    const std::uint8_t rgba[4] = {r, g, b, a};
    std::uint8_t* p = image.getData8();
    for (std::size_t i = 0; i < image.getSampleCount(); i += 4) std::memcpy(p + i, rgba, 4);
    return image;
}

void BM_SoftEllipse_RGBA8(benchmark::State& state) {
    const int r = int(state.range(0));
    IntImage image = solid(1024, 1024, 40, 80, 120, 255);
    const QMDoubleColor color(0.9, 0.2, 0.1, 0.5);
    for (auto _ : state) {
        image.drawSoftEllipse(512, 512, color, float(r), float(r), 0.3f, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(2 * r + 1) * (2 * r + 1));
    state.SetLabel(parallelBackendName());
}
BENCHMARK(BM_SoftEllipse_RGBA8)->Arg(8)->Arg(64)->Arg(256)->UseRealTime();

// A zig-zag of 256 segments, each about 180 pixels long, at radius 12 across a 2048² canvas.
void BM_Polyline_Thick_RGBA8(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage image = solid(size, size, 0, 0, 0, 0);
    std::vector<Point3f> points;
    double length = 0.0;
    for (int i = 0; i <= 256; ++i) {
        const float x = 32.0f + float(i) * float(size - 64) / 256.0f;
        const float y = float(size) * 0.5f + (i % 2 ? 90.0f : -90.0f) + 0.37f * float(i);
        if (!points.empty())
            length += std::hypot(double(x - points.back().x), double(y - points.back().y));
        points.push_back({x, y, 0.0f});
    }
    const float radius = 12.0f;
    const QMDoubleColor color(0.1, 0.6, 0.3, 1.0);
    for (auto _ : state) {
        image.drawPolyline(points, color, radius, 0);
        benchmark::ClobberMemory();
    }
    // Pixels covered by the stroke, roughly: its length times its width.
    state.SetItemsProcessed(state.iterations() * std::int64_t(length * (2.0 * radius + 1.0)));
}
BENCHMARK(BM_Polyline_Thick_RGBA8)->Arg(2048);

// The whole canvas is one region; alternating colours make every fill repaint all of it.
void BM_FloodFill_RGBA8(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage image = solid(size, size, 10, 20, 30, 255);
    const QMDoubleColor colors[2] = {QMDoubleColor(1, 0, 0, 1), QMDoubleColor(0, 0, 1, 1)};
    int n = 0;
    for (auto _ : state) {
        image.floodFill(size / 2, size / 3, colors[n++ & 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
}
BENCHMARK(BM_FloodFill_RGBA8)->Arg(4096)->Unit(benchmark::kMillisecond);

// Scattered opaque discs on a transparent canvas, as a glow source would be.
void BM_DistanceTransform_RGBA8(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage image = solid(size, size, 0, 0, 0, 0);
    for (int i = 0; i < 24; ++i)
        image.drawSoftEllipse((i * 733) % size, (i * 1291) % size, QMDoubleColor(1, 1, 1, 1),
                              20.0f + float(i % 5) * 10.0f, 20.0f + float(i % 5) * 10.0f, 1.0f, 0);
    std::vector<float> out;
    for (auto _ : state) {
        image.distanceTransform(out, false, 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
}
BENCHMARK(BM_DistanceTransform_RGBA8)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

} // namespace
