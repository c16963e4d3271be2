// The timeline's repaint and the preview window's tick, each beside what bounds it: a bare
// QPainter loop over the same visible cells, and the document render, the image conversion and
// a memcpy of the frame's bytes.
#include "benchdocuments.h"
#include "interface/panels/qtanimationpreviewwindow.h"
#include "interface/panels/qtanimationtimeline.h"
#include "interface/panels/timelinelayout.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/platform/monitorprofile.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Paints Qt widgets into off-screen images and times that beside simpler loops of comparable size.
// The timeline cases build a keyed document, render once to settle the scroll ranges, scroll if
// asked, and then time repeated renders. The preview cases stop the window's own timer and drive
// its frames by hand, while the render, conversion and copy cases time single stages at the same
// 256-pixel size. Cases that need several fixed arguments are registered by lambdas that run
// during static initialisation, the others by the BENCHMARK macro.
constexpr int kTimelineWidth = 1280;
constexpr int kTimelineHeight = 400;

// layers × frames with a key every 4th frame, and two keyframed effects on every other layer.
std::unique_ptr<Document> keyedDocument(int layers, int frames) {
    auto d = std::make_unique<Document>(16, 16);
    for (int i = 0; i < layers; ++i) {
        DocumentLayer* layer = benchdoc::bitmapLayer(*d, 8, std::uint32_t(i + 1));
        d->addLayerAtPath(layer, QMString(""));
    }
    // Must come before the key loops, which index frames up to frames - 1.
    d->setFrameCount(frames, false);
    int index = 0;
    for (DocumentLayer* layer : flattenLayerList(d->master.children)) {
        // Frame 0 is left as it is. With 500 frames the keys fall on 4, 8, ... 496, which is 124
        // per layer.
        for (int f = 4; f < frames; f += 4) layer->frames[f].keyTransform = true;
        // The post-increment lets positions 0, 2, 4, ... through to the effects, so 100 layers
        // give 50 with effects. The transform keys above are set on every layer, because this test
        // comes after them.
        if (index++ % 2) continue;
        for (int e = 0; e < 2; ++e) {
            auto* effect = new benchdoc::BenchEffect();
            // The two effects are keyed one frame apart: the first on 3, 11, 19, ..., the second
            // on 4, 12, 20, .... The second therefore shares its key frames with some of the
            // layer's transform keys.
            for (int f = 3 + e; f < frames; f += 8) effect->setKeyframe(f, true, {});
            layer->insertEffect(effect, -1);
        }
    }
    return d;
}

void BM_Timeline_Paint(benchmark::State& state, int layers, int frames, bool atEnd) {
    auto d = keyedDocument(layers, frames);
    qtAnimationTimeline timeline(nullptr);
    timeline.resize(kTimelineWidth, kTimelineHeight);
    timeline.setDocument(d.get());
    QImage image(kTimelineWidth, kTimelineHeight, QImage::Format_ARGB32_Premultiplied);
    timeline.render(&image); // sets the bars' ranges
    if (atEnd) {
        // The maximum is meaningful only after the render above has set the ranges. Scrolling
        // happens before the loop, so every timed paint shows the same far corner.
        timeline.horizontalScrollBar->setValue(timeline.horizontalScrollBar->maximum());
        timeline.verticalScrollBar->setValue(timeline.verticalScrollBar->maximum());
    }
    for (auto _ : state) {
        timeline.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // Read after the loop, so it counts the key cells recorded in the hit lists by the painting,
    // which puts the time in proportion to the work.
    state.counters["cells"] = double(timeline.getHitLists().keyCells.size());
}
// The variable exists only for its initialiser, which registers both scroll positions before main
// starts. The value itself carries no information.
const bool timelinePaintRegistered = [] {
    for (const bool atEnd : {false, true})
        benchmark::RegisterBenchmark(atEnd ? "BM_Timeline_Paint/100x500/end"
                                           : "BM_Timeline_Paint/100x500/start",
                                     BM_Timeline_Paint, 100, 500, atEnd)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

// The same number of visible cells filled with the timeline's border pen and every other one
// dotted, on a bare painter: what the grid's drawing alone costs.
void BM_TimelineCellsFloor(benchmark::State& state) {
    using namespace timeline;
    // The width left beside the name column, in whole cells, plus one for a cell cut off at the
    // right edge. The rows below are counted the same way from the first row's top.
    const int columns =
        (kTimelineWidth - (kMargin + kNameColumnMinimum + 2 * kToggleWidth + kTextInset)) /
            kCellSize +
        1;
    const int rows = (kTimelineHeight - kFirstRowY) / kCellSize + 1;
    QImage image(kTimelineWidth, kTimelineHeight, QImage::Format_ARGB32_Premultiplied);
    const QPen border(QColor(48, 48, 48), 2);
    for (auto _ : state) {
        QPainter painter(&image);
        // A new painter starts with default state in each pass, so antialiasing has to be switched
        // on again here.
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (int c = 0; c < columns; ++c) {
            const int x = 175 + c * kCellSize;
            // The dots below replace both pen and brush, so each column has to set them again.
            // Drawing a column's boxes first and its dots afterwards needs two state changes per
            // column instead of two per cell.
            painter.setPen(border);
            painter.setBrush(Qt::black);
            for (int r = 0; r < rows; ++r)
                painter.drawRect(x, kFirstRowY + r * kCellSize, kCellSize, kCellSize);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            for (int r = 0; r < rows; r += 2)
                painter.drawEllipse(x + 9, kFirstRowY + r * kCellSize + 9, 9, 9);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["cells"] = double(columns * rows);
}
BENCHMARK(BM_TimelineCellsFloor)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> adobeMonitor() {
    return colorSchemeProfile(COLOR_SCHEME_ADOBE_RGB);
}

// Ten bitmap layers of size² shown at the pixel size size².
std::unique_ptr<Document> previewDocument(int size) {
    auto d = benchdoc::bitmapStack(size, 10);
    // Output size equals layer size, so a 256 document renders to 256 x 256 pixels.
    d->pixelWidth = d->pixelHeight = size;
    d->pixelPreview = true;
    d->setFrameCount(4, false);
    return d;
}

void BM_Preview_Tick(benchmark::State& state, int size, int scheme) {
    DocumentList documents;
    // release() makes the unique_ptr give the document up, and from here on it is reached through
    // the list. The index set next selects it as the current one.
    documents.documents.append(previewDocument(size).release());
    documents.currentIndex = 0;
    // A monitor unlike the working space, so that the conversion does real work.
    const MonitorProfileProvider previous = setMonitorProfileProvider(&adobeMonitor);
    // Built while the substitute monitor provider is installed. The previous provider is put back
    // straight afterwards, so later cases do not inherit the substitute.
    qtAnimationPreviewWindow window(nullptr, &documents, scheme);
    setMonitorProfileProvider(previous);
    // Without this, a timer event could add frames of its own. Stopped, the window advances only
    // through the renderFrame calls in the loop.
    window.getTimer()->stop();
    window.resize(size + 40, size + 60);
    QImage painted(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // One tick is both steps: producing the frame, then painting the widget into an image,
        // with no screen involved.
        window.renderFrame();
        window.render(&painted);
        benchmark::DoNotOptimize(painted.constBits());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
}
const bool previewTickRegistered = [] {
    // The casts give both list elements the same type, int, which the range loop needs and which
    // matches the benchmark's scheme parameter.
    for (const int scheme : {int(COLOR_SCHEME_NONE), int(COLOR_SCHEME_SRGB)})
        benchmark::RegisterBenchmark(scheme == COLOR_SCHEME_NONE ? "BM_Preview_Tick/256/none"
                                                                 : "BM_Preview_Tick/256/srgb",
                                     BM_Preview_Tick, 256, scheme)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

void BM_Preview_RenderOnly(benchmark::State& state) {
    const int size = int(state.range(0));
    auto d = previewDocument(size);
    IntImage target(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    int frame = 0;
    for (auto _ : state) {
        d->renderImage(target, false, RenderTime{frame, 0.0f}, nullptr);
        // Cycles through 0, 1, 2, 3 and back to 0, matching the four frames that previewDocument
        // sets.
        frame = (frame + 1) % 4;
        benchmark::DoNotOptimize(target.getData8());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
}
BENCHMARK(BM_Preview_RenderOnly)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Preview_IntImageToQImage(benchmark::State& state) {
    const int size = int(state.range(0));
    const IntImage source = benchdoc::patterned(size, 7);
    // Allocated before the loop with the source's size, so the first pass already has a target of
    // the right dimensions.
    QImage target(size, size, QImage::Format_ARGB32);
    for (auto _ : state) {
        intImageToQImage(target, source);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
}
BENCHMARK(BM_Preview_IntImageToQImage)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_Preview_Memcpy(benchmark::State& state) {
    // Four bytes per pixel: 256 * 256 * 4 = 262144 bytes.
    const std::size_t bytes = std::size_t(state.range(0)) * std::size_t(state.range(0)) * 4;
    // Both vectors are filled on construction, so their memory has been written to before the
    // first timed copy.
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    // Reports bytes per second, whereas the tick, render and conversion cases report pixels per
    // second.
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}
BENCHMARK(BM_Preview_Memcpy)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
