// The paint tool's cost per mouse move on one full-resolution bitmap layer: a stroke move (stamp,
// bounds rescan, synchronous rebuild), a hover move (copy into the preview layer, stamp,
// rebuild, withdraw) and a fill-mode hover, beside their parts measured alone: the rebuild, one
// stamp, the bounds rescan and a memcpy of the layer image, the floor of the preview copy.
#include "benchdocuments.h"
#include "interface/canvas/canvassettings.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "interface/tools/qtpainttool.h"
#include "interface/tools/qttoolmanager.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/qmcolor.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidgetSide = 1000;
constexpr float kBrushSize = 10.0f; // window pixels of radius

IntImage blankImage(int size) {
    IntImage image(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    image.fill(QMDoubleColor(0, 0, 0, 0));
    return image;
}

// One size² bitmap layer shown at full size (pixel preview off) on a fitted canvas, with a
// paint tool of the given kind current.
struct PaintScene {
    DocumentList documents;
    std::unique_ptr<qtCanvasWindow> canvas;
    DocumentLayer* layer = nullptr;

    PaintScene(int size, int toolKind, bool blank) {
        Document* d = documents.addDocument(size, size);
        d->pixelWidth = d->pixelHeight = size;
        d->pixelPreview = false;
        layer = new DocumentLayer(std::make_shared<FrameImageDataBitmap>(
                                      blank ? blankImage(size) : benchdoc::patterned(size, 7)),
                                  QMString("layer"));
        d->addLayerAtPath(layer, QMString(""));
        currentPaintColor = QMRGBColor(255, 0, 0, 255);
        canvas = std::make_unique<qtCanvasWindow>(nullptr, &documents);
        canvas->setDisplayColorScheme(COLOR_SCHEME_NONE);
        canvas->resize(kWidgetSide, kWidgetSide);
        canvas->getView().resizeViewport(kWidgetSide, kWidgetSide, 10);
        canvas->adoptCurrentDocument();
        canvas->selectTool(toolKind, 0);
        tool()->setBrushSize(kBrushSize);
        canvas->rebuildDisplay(false, nullptr);
    }
    Document& document() { return *documents.currentDocument(); }
    qtPaintTool* tool() {
        return static_cast<qtPaintTool*>(canvas->getToolManager()->getCurrentTool());
    }
    void send(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, p, p, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &event);
    }
};

// Two positions near the middle, alternated so that every move is a new position.
QPointF movePosition(std::int64_t i) {
    return (i & 1) ? QPointF(480, 500) : QPointF(520, 505);
}

void runMoves(benchmark::State& state, PaintScene& scene, Qt::MouseButtons buttons) {
    std::int64_t i = 0;
    for (auto _ : state) {
        scene.send(QEvent::MouseMove, movePosition(i++), Qt::NoButton, buttons);
        benchmark::DoNotOptimize(scene.canvas->getDisplayImage());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pixels"] = double(state.range(0)) * double(state.range(0));
}

void BM_PaintMove_Stroke(benchmark::State& state) {
    PaintScene scene(int(state.range(0)), TOOL_PAINT, false);
    scene.send(QEvent::MouseButtonPress, QPointF(500, 500), Qt::LeftButton, Qt::LeftButton);
    runMoves(state, scene, Qt::LeftButton);
    scene.send(QEvent::MouseButtonRelease, QPointF(500, 500), Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_PaintMove_Stroke)->Arg(512)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PaintMove_Hover(benchmark::State& state) {
    PaintScene scene(int(state.range(0)), TOOL_PAINT, false);
    runMoves(state, scene, Qt::NoButton);
}
BENCHMARK(BM_PaintMove_Hover)->Arg(512)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);

// On an empty layer, the fill floods the whole copy on every move: the worst case.
void BM_PaintMove_FillHover_Empty(benchmark::State& state) {
    PaintScene scene(int(state.range(0)), TOOL_FILL, true);
    runMoves(state, scene, Qt::NoButton);
}
BENCHMARK(BM_PaintMove_FillHover_Empty)
    ->Arg(512)
    ->Arg(2048)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_PaintScene_RebuildAlone(benchmark::State& state) {
    PaintScene scene(int(state.range(0)), TOOL_PAINT, false);
    for (auto _ : state) {
        scene.canvas->rebuildDisplay(true, nullptr);
        benchmark::DoNotOptimize(scene.canvas->getDisplayImage());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintScene_RebuildAlone)
    ->Arg(512)
    ->Arg(2048)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The stamp of one move alone, at the tool's radius in canvas units on that view.
void BM_PaintStamp_DrawPolyline(benchmark::State& state) {
    const int size = int(state.range(0));
    PaintScene scene(size, TOOL_PAINT, false);
    scene.send(QEvent::MouseMove, QPointF(500, 500), Qt::NoButton, Qt::NoButton);
    const float radius = scene.tool()->getEffectiveBrush().radius;
    IntImage image = benchdoc::patterned(size, 7);
    const float c = float(size) * 0.5f;
    const std::vector<Point3f> points = {{c - 2.0f, c, 0.0f}, {c + 2.0f, c, 0.0f}};
    for (auto _ : state) {
        image.drawPolyline(points, QMDoubleColor(1, 0, 0, 1), radius, 0);
        benchmark::DoNotOptimize(image.getData());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["radius"] = radius;
}
BENCHMARK(BM_PaintStamp_DrawPolyline)
    ->Arg(512)
    ->Arg(2048)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_PaintBounds_Rescan(benchmark::State& state) {
    FrameImageDataBitmap data(benchdoc::patterned(int(state.range(0)), 7));
    for (auto _ : state) {
        data.updateContentBounds();
        benchmark::DoNotOptimize(data.maxX);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_PaintBounds_Rescan)->Arg(512)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PaintCopy_MemcpyLayerImage(benchmark::State& state) {
    const IntImage source = benchdoc::patterned(int(state.range(0)), 7);
    IntImage copy = source;
    for (auto _ : state) {
        std::memcpy(copy.getData(), source.getData(), source.getByteCount());
        benchmark::DoNotOptimize(copy.getData());
    }
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t(source.getByteCount()));
}
BENCHMARK(BM_PaintCopy_MemcpyLayerImage)
    ->Arg(512)
    ->Arg(2048)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
