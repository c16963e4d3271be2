// The area-select tool's heavy paths: a double click on a large single-colour square (render,
// region search, cell union, combine, each share reported) beside the flood fill alone and Qt's
// own union of the region's row runs; one move step of a lifted layer-size area and the capture
// of it, beside a plain copy of the layer's bytes and one composite of that size.
#include "interface/tools/qtareaselecttool.h"

#include "core/document.h"

#include <QMouseEvent>
#include <QRegion>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

IntImage solidImage(int side, double r, double g, double b) {
    IntImage image(side, side, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    image.fill(QMDoubleColor(r, g, b, 1.0));
    return image;
}

// A side² document of one canvas-size layer of one colour, shown at full resolution.
std::unique_ptr<Document> squareDocument(int side) {
    auto document = std::make_unique<Document>(solidImage(side, 0.8, 0.2, 0.1), QMString("art"));
    document->pixelPreview = false;
    document->pixelWidth = document->canvasWidth;
    document->pixelHeight = document->canvasHeight;
    return document;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_AreaSelect_ColorRegion(benchmark::State& state) {
    const int side = int(state.range(0));
    std::unique_ptr<Document> document = squareDocument(side);
    qtAreaSelectTool tool(nullptr);
    const QPointF centre(side / 2.0, side / 2.0);
    for (auto _ : state) {
        QMouseEvent event(QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        tool.canvasMouseDoubleClickEvent(&event, document.get(), MatrixOld());
        benchmark::DoNotOptimize(tool.selection.polygons.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);

    // The shares, each stage run alone as selectByColor runs it.
    constexpr int kRuns = 3;
    double render = 0.0, search = 0.0, cellUnion = 0.0, combine = 0.0;
    std::size_t cellCount = 0;
    for (int run = 0; run < kRuns; ++run) {
        IntImage image(side, side, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        Clock::time_point start = Clock::now();
        document->renderImage(image, false, RenderTime{}, nullptr);
        render += millisecondsSince(start);
        std::uint8_t seed[4];
        image.getPixel8(side / 2, side / 2, seed);
        start = Clock::now();
        const std::vector<PixelCell> cells =
            colorRegionCells(image, side / 2, side / 2, seed, true);
        search += millisecondsSince(start);
        cellCount = cells.size();
        start = Clock::now();
        const std::vector<SelectionPolygon> polygons = pixelCellPolygons(cells, 1.0f);
        cellUnion += millisecondsSince(start);
        SelectionArea selection;
        start = Clock::now();
        selection.combine(polygons, SELECTION_REPLACE);
        combine += millisecondsSince(start);
    }
    state.counters["render_ms"] = render / kRuns;
    state.counters["search_ms"] = search / kRuns;
    state.counters["union_ms"] = cellUnion / kRuns;
    state.counters["combine_ms"] = combine / kRuns;
    state.counters["cells"] = double(cellCount);
}
BENCHMARK(BM_AreaSelect_ColorRegion)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

// The floor of the pixel search: the image's own flood fill of the same region, its colour
// alternating so that every run fills the whole square.
void BM_AreaSelect_FloodFillFloor(benchmark::State& state) {
    const int side = int(state.range(0));
    IntImage image = solidImage(side, 0.8, 0.2, 0.1);
    bool other = false;
    for (auto _ : state) {
        image.floodFill(side / 2, side / 2,
                        other ? QMDoubleColor(0.8, 0.2, 0.1, 1.0)
                              : QMDoubleColor(0.1, 0.2, 0.8, 1.0));
        other = !other;
        benchmark::DoNotOptimize(image.getData());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}
BENCHMARK(BM_AreaSelect_FloodFillFloor)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

// Qt's union of pixel cells: a region built from the square's row runs, one per row.
void BM_AreaSelect_QRegionRuns(benchmark::State& state) {
    const int side = int(state.range(0));
    for (auto _ : state) {
        QRegion region;
        for (int y = 0; y < side; ++y) region += QRect(0, y, side, 1);
        benchmark::DoNotOptimize(region.rectCount());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}
BENCHMARK(BM_AreaSelect_QRegionRuns)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

// A side² layer with every pixel selected and lifted by a press, as a drag begins.
struct LiftedScene {
    std::unique_ptr<Document> document;
    qtAreaSelectTool tool{nullptr};

    explicit LiftedScene(int side) : document(squareDocument(side)) {
        const float s = float(side);
        tool.selection.setPolygons({{0.0f, 0.0f}, {s, 0.0f}, {s, s}, {0.0f, s}});
    }
};

void BM_AreaSelect_MoveStep(benchmark::State& state) {
    const int side = int(state.range(0));
    LiftedScene scene(side);
    scene.tool.captureSelection(scene.document.get(), true);
    float step = 1.0f;
    for (auto _ : state) {
        scene.tool.moveSelection({step, 0.0f}, scene.document.get());
        step = -step;
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}
BENCHMARK(BM_AreaSelect_MoveStep)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_AreaSelect_Capture(benchmark::State& state) {
    const int side = int(state.range(0));
    LiftedScene scene(side);
    for (auto _ : state) {
        scene.tool.captureSelection(scene.document.get(), false);
        benchmark::DoNotOptimize(scene.tool.getLiftedPixels().getData());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}
BENCHMARK(BM_AreaSelect_Capture)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_AreaSelect_MemcpyFloor(benchmark::State& state) {
    const int side = int(state.range(0));
    const IntImage source = solidImage(side, 0.8, 0.2, 0.1);
    IntImage target = solidImage(side, 0.0, 0.0, 0.0);
    for (auto _ : state) {
        std::memcpy(target.getData(), source.getData(), source.getByteCount());
        benchmark::DoNotOptimize(target.getData());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(source.getByteCount()));
}
BENCHMARK(BM_AreaSelect_MemcpyFloor)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_AreaSelect_CompositeFloor(benchmark::State& state) {
    const int side = int(state.range(0));
    const IntImage source = solidImage(side, 0.8, 0.2, 0.1);
    IntImage target = solidImage(side, 0.0, 0.0, 0.0);
    for (auto _ : state) {
        target.composite(source, 1, 0, 0);
        benchmark::DoNotOptimize(target.getData());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}
BENCHMARK(BM_AreaSelect_CompositeFloor)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
