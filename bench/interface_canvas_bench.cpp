// The canvas window's display rebuild and paint, each beside what bounds it: the document render
// alone, a memcpy of the same bytes, one Little CMS call per pixel, and Qt's own drawImage.
// Allocations are counted through operator new; QImage buffers come from malloc and are not.
#include "benchallocations.h"
#include "benchdocuments.h"
#include "interface/canvas/canvassettings.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/platform/monitorprofile.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kPaintWidth = 1600;
constexpr int kPaintHeight = 1000;

std::vector<std::uint8_t> adobeMonitor() {
    return colorSchemeProfile(COLOR_SCHEME_ADOBE_RGB);
}

// A canvas showing the document, sized like a main window's centre, fitted.
struct Shown {
    DocumentList documents;
    std::unique_ptr<qtCanvasWindow> canvas;

    Shown(std::unique_ptr<Document> document, int scheme) {
        documents.documents.append(document.release());
        documents.currentIndex = 0;
        // A monitor unlike the working space, so that the conversion does real work.
        const MonitorProfileProvider previous = setMonitorProfileProvider(&adobeMonitor);
        canvas = std::make_unique<qtCanvasWindow>(nullptr, &documents);
        canvas->setDisplayColorScheme(scheme);
        setMonitorProfileProvider(previous);
        canvas->resize(kPaintWidth, kPaintHeight);
        canvas->getView().resizeViewport(kPaintWidth, kPaintHeight, 10);
        canvas->adoptCurrentDocument();
        canvas->rebuildDisplay(false, nullptr);
    }
    Document& document() { return *documents.currentDocument(); }
};

void runRebuilds(benchmark::State& state, Shown& shown, int pixels) {
    std::int64_t allocations = 0, rebuilds = 0;
    for (auto _ : state) {
        const std::int64_t before = allocationCount.load();
        shown.canvas->rebuildDisplay(false, nullptr);
        allocations += allocationCount.load() - before;
        ++rebuilds;
        benchmark::DoNotOptimize(shown.canvas->getDisplayImage());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(pixels));
    state.counters["allocs/rebuild"] =
        double(allocations) / double(std::max<std::int64_t>(1, rebuilds));
}

void BM_CanvasRebuild_Pixel_20Layers_Effects(benchmark::State& state) {
    const int size = int(state.range(0));
    Shown shown(benchdoc::nestedDocument(size * 2, size, 1), COLOR_SCHEME_NONE);
    runRebuilds(state, shown, size * size);
}
BENCHMARK(BM_CanvasRebuild_Pixel_20Layers_Effects)
    ->Arg(256)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same document's render alone: the difference is the canvas's own copy and conversion.
void BM_RenderImage_Pixel_20Layers_Effects(benchmark::State& state) {
    const int size = int(state.range(0));
    auto d = benchdoc::nestedDocument(size * 2, size, 1);
    IntImage target(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    d->renderImage(target, false, {0, 0.0f}, nullptr);
    for (auto _ : state) {
        d->renderImage(target, false, {0, 0.0f}, nullptr);
        benchmark::DoNotOptimize(target.getData());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
}
BENCHMARK(BM_RenderImage_Pixel_20Layers_Effects)
    ->Arg(256)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_CanvasRebuild_OnionSkin_2Plus2(benchmark::State& state) {
    const int size = int(state.range(0));
    Shown shown(benchdoc::nestedDocument(size * 2, size, 5), COLOR_SCHEME_NONE);
    shown.document().setCurrentFrame(2);
    shown.canvas->setOnionSkinFramesBefore(2);
    shown.canvas->setOnionSkinFramesAfter(2);
    shown.canvas->setOnionSkinEnabled(true);
    runRebuilds(state, shown, 5 * size * size);
}
BENCHMARK(BM_CanvasRebuild_OnionSkin_2Plus2)
    ->Arg(256)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Full resolution, 10 bitmap layers; scheme 0 passes bytes, scheme 3 converts every row.
void BM_CanvasRebuild_Full_10Bitmaps(benchmark::State& state) {
    const int size = int(state.range(0));
    Shown shown(benchdoc::bitmapStack(size, 10), int(state.range(1)));
    runRebuilds(state, shown, size * size);
    // Ten layers read, the composite written, then read and written once more into the QImage.
    state.SetBytesProcessed(state.iterations() * std::int64_t(size) * size * 4 * (10 + 1 + 2));
}
BENCHMARK(BM_CanvasRebuild_Full_10Bitmaps)
    ->Args({2048, COLOR_SCHEME_NONE})
    ->Args({2048, COLOR_SCHEME_SRGB})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Memcpy_RGBA8(benchmark::State& state) {
    const std::size_t bytes = std::size_t(state.range(0)) * std::size_t(state.range(0)) * 4;
    std::vector<std::uint8_t> a(bytes, 7), b(bytes, 0);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t(bytes));
}
BENCHMARK(BM_Memcpy_RGBA8)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);

struct MonitorConversion {
    ColorManager manager;
    IntImage image;
    explicit MonitorConversion(int size) {
        const MonitorProfileProvider previous = setMonitorProfileProvider(&adobeMonitor);
        manager.setScheme(COLOR_SCHEME_SRGB);
        setMonitorProfileProvider(previous);
        image = benchdoc::patterned(size, 3);
    }
};

void BM_ConvertToMonitor_Rows(benchmark::State& state) {
    MonitorConversion c(int(state.range(0)));
    for (auto _ : state) {
        ColorManager::convertToMonitor(c.image, c.manager);
        benchmark::DoNotOptimize(c.image.getData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_ConvertToMonitor_Rows)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same conversion as one Little CMS call per pixel, on the calling thread.
void BM_LittleCms_PerPixel(benchmark::State& state) {
    MonitorConversion c(int(state.range(0)));
    const auto transform = static_cast<cmsHTRANSFORM>(c.manager.workingToMonitor8);
    const std::size_t pixels = std::size_t(state.range(0)) * std::size_t(state.range(0));
    for (auto _ : state) {
        std::uint8_t* p = c.image.getData8();
        for (std::size_t i = 0; i < pixels; ++i, p += 4) {
            std::uint8_t rgb[3] = {p[0], p[1], p[2]};
            cmsDoTransform(transform, rgb, p, 1);
        }
        benchmark::DoNotOptimize(c.image.getData());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(pixels));
}
BENCHMARK(BM_LittleCms_PerPixel)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);

void runPaints(benchmark::State& state, Shown& shown) {
    QImage target(kPaintWidth, kPaintHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        shown.canvas->render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
    state.SetItemsProcessed(state.iterations() * kPaintWidth * kPaintHeight);
    canvasTilingMode = 0;
}

// mode 0: a 256² display fitted with the grid; 1: tiled both ways at a small zoom; 2: the grid
// of a 4096-wide document.
void BM_CanvasPaint_1600x1000(benchmark::State& state) {
    const int mode = int(state.range(0));
    std::unique_ptr<Document> d;
    if (mode == 2) {
        d = std::make_unique<Document>(4096, 64);
        d->pixelWidth = 4096;
        d->pixelHeight = 64;
        d->addLayerAtPath(benchdoc::bitmapLayer(*d, 64, 5), QMString(""));
    } else {
        d = benchdoc::nestedDocument(512, 256, 1);
    }
    Shown shown(std::move(d), COLOR_SCHEME_NONE);
    if (mode == 1) {
        shown.canvas->getView().zoomAbout(0.04f, 800, 500, false); // tiles about 39 px wide
        canvasTilingMode = 3;
    }
    runPaints(state, shown);
}
BENCHMARK(BM_CanvasPaint_1600x1000)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Qt's own equivalent of the fitted paint: one nearest-pixel drawImage of the 256² display.
void BM_QPainterDrawImage_1600x1000(benchmark::State& state) {
    QImage source(256, 256, QImage::Format_ARGB32);
    source.fill(qRgba(200, 100, 50, 255));
    QImage target(kPaintWidth, kPaintHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(QRectF(310, 10, 980, 980), source);
        benchmark::DoNotOptimize(target.bits());
    }
    state.SetItemsProcessed(state.iterations() * kPaintWidth * kPaintHeight);
}
BENCHMARK(BM_QPainterDrawImage_1600x1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Memcpy_ARGB32_1600x1000(benchmark::State& state) {
    const std::size_t bytes = std::size_t(kPaintWidth) * kPaintHeight * 4;
    std::vector<std::uint8_t> a(bytes, 7), b(bytes, 0);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t(bytes));
}
BENCHMARK(BM_Memcpy_ARGB32_1600x1000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
