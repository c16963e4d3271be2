// Vector shapes at frame sizes: rasterising one filled and stroked shape (tweening redraws it
// every frame), a stroke-only shape, the outline pass, and importing a generated 5 MB SVG.
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/qmcolor.h"
#include "std_core/graphics/vectorshape.h"
#include "std_core/platform/parallel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

IntImage transparentImage(int size) {
    // The zeros give transparent black in all pixels, so the shapes are drawn onto a known empty
    // background.
    IntImage image(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::memset(image.getData8(), 0, image.getByteCount());
    return image;
}

// A smooth closed blob of eight nodes spanning most of the image.
VectorShape blob(int size, bool filled) {
    VectorShape shape;
    Curve curve;
    // At a size of 1024 the centre is 512 and the outer radius 409.6, so the outer nodes reach
    // from about 102 to 922 and leave a margin for the stroke.
    const float c = size * 0.5f, r = size * 0.4f;
    for (int i = 0; i < 8; ++i) {
        // The nodes are an eighth of a turn apart. Odd ones sit at 0.8 of the radius, which makes
        // the outline wavy instead of nearly circular.
        const float a = float(i) * 0.7853981634f;
        const float rr = (i % 2) ? r * 0.8f : r;
        CurveNode n;
        n.pos = {c + rr * std::cos(a), c + rr * std::sin(a)};
        // This is the node's radius vector turned by 90 degrees and scaled by 0.3. The two handles
        // lie opposite each other at equal distance, about 123 pixels for an outer node at 1024,
        // so the curve passes through the node without a corner.
        const Point2f tangent = {-std::sin(a) * rr * 0.3f, std::cos(a) * rr * 0.3f};
        n.inhandle = n.pos - tangent;
        n.outhandle = n.pos + tangent;
        n.continuity = 1;
        curve.nodes.push_back(n);
    }
    curve.isclosed = true;
    shape.curves = {curve};
    shape.isfilled = filled;
    shape.fillcolor = {0.2, 0.6, 0.9, 1.0};
    shape.strokecolor = {0, 0, 0, 1};
    return shape;
}

void BM_RasterizeVectorShapes_FilledStroked(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage target = transparentImage(size);
    // The shape and the target are built once, before the loop, so only the rasterising is timed.
    const std::vector<VectorShape> shapes = {blob(size, true)};
    for (auto _ : state) {
        rasterizeVectorShapes(&target, shapes);
        benchmark::ClobberMemory();
    }
    // Counts all pixels of the image, 1,048,576 at a size of 1024, and not just those the shape
    // covers.
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
    state.SetLabel(parallelBackendName());
}
BENCHMARK(BM_RasterizeVectorShapes_FilledStroked)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_RasterizeVectorShapes_StrokeOnly(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage target = transparentImage(size);
    // The same outline as in the filled case with only the fill switched off, so the difference
    // between the two timings shows what filling costs.
    const std::vector<VectorShape> shapes = {blob(size, false)};
    for (auto _ : state) {
        rasterizeVectorShapes(&target, shapes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
    state.SetLabel(parallelBackendName());
}
BENCHMARK(BM_RasterizeVectorShapes_StrokeOnly)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_DrawOutline(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage source = transparentImage(size);
    rasterizeVectorShapes(&source, {blob(size, true)});
    IntImage image = source;
    for (auto _ : state) {
        // drawOutline changes the image in place, so without a fresh copy each pass would outline
        // the previous result. The clock stops during the copy to keep it out of the measurement.
        state.PauseTiming();
        image = source;
        state.ResumeTiming();
        drawOutline(&image, {1, 0, 0, 1});
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
    state.SetLabel(parallelBackendName());
}
BENCHMARK(BM_DrawOutline)->Arg(1024)->Unit(benchmark::kMillisecond);

// Groups of transformed paths with lines, cubics, quadratics and arcs, plus basic shapes.
std::string generatedSvg(std::size_t bytes) {
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"1024\">\n";
    char buffer[512];
    // Groups are added until the requested size is reached, so the text exceeds it by at most one
    // group and the closing tag.
    for (int i = 0; s.size() < bytes; ++i) {
        // Neither factor shares a divisor with 1000, so x and y each pass through all 1000 values
        // before repeating. Group 30 lands on 110, 730.
        const int x = (i * 37) % 1000, y = (i * 91) % 1000;
        // A group takes roughly 250 characters, so the buffer holds it without truncation. The
        // colour product is unsigned and wraps by definition, and the mask leaves the six hex
        // digits that the format expects; group 1 gets 3779b1.
        std::snprintf(buffer, sizeof(buffer),
                      "<g transform=\"translate(%d %d) rotate(%d)\" fill=\"#%06x\">"
                      "<path d=\"M0 0 L10 0 C 12 4 14 8 10 12 Q 6 16 0 12 "
                      "A 6 6 0 0 1 -2 6 Z m 20 0 h 5 v 5 h -5 z\" stroke=\"#000\"/>"
                      "<circle cx=\"4\" cy=\"4\" r=\"3\"/><rect x=\"1\" y=\"1\" width=\"3\" "
                      "height=\"2\" rx=\"1\"/></g>\n",
                      x, y, i % 360, (i * 2654435761u) & 0xffffff);
        s += buffer;
    }
    s += "</svg>\n";
    return s;
}

void BM_LoadSvgShapes(benchmark::State& state) {
    // The argument is in units of 2^20 bytes, so 5 means 5,242,880.
    const std::size_t bytes = std::size_t(state.range(0)) << 20;
    // The file is written in an inner scope, so the stream is flushed and closed before the first
    // load reads it.
    const std::string path = "/tmp/strenna_vector_bench_" + std::to_string(bytes) + ".svg";
    {
        std::ofstream out(path, std::ios::binary);
        out << generatedSvg(bytes);
    }
    std::size_t shapes = 0;
    for (auto _ : state) {
        // A new vector in each iteration keeps the shapes from piling up, and its allocation and
        // destruction count towards the loading time.
        std::vector<VectorShape> loaded;
        int w = 0, h = 0;
        if (!loadSvgShapes(path.c_str(), &loaded, &w, &h)) state.SkipWithError("load failed");
        shapes = loaded.size();
        benchmark::DoNotOptimize(loaded.data());
    }
    std::remove(path.c_str());
    // Uses the requested size, which the real file exceeds only slightly.
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
    state.counters["shapes"] = double(shapes);
}
BENCHMARK(BM_LoadSvgShapes)->Name("BM_LoadSvgShapes_MB/5")->Arg(5)->Unit(benchmark::kMillisecond);

} // namespace
