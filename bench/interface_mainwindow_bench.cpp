// The main window: start-up to its first painted show (a first start and one with seeded
// preferences) beside a bare QMainWindow with a menu bar and as many plain children, and the
// idle repaint of the whole window beside one drawImage of the canvas display's size and one
// display rebuild.
#include "benchdocuments.h"
#include "interface/app/preferences.h"
#include "interface/app/qtmainappwindow.h"
#include "interface/canvas/canvassettings.h"
#include "interface/canvas/qtcanvaswindow.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Counts the paint events a widget receives.
class PaintWatch : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A data folder of its own for the duration of a benchmark.
struct DataHome {
    QTemporaryDir folder;
    DataHome() { setenv("XDG_DATA_HOME", QDir(folder.path()).absolutePath().toUtf8().data(), 1); }
    ~DataHome() { unsetenv("XDG_DATA_HOME"); }
};

// Deletions and events that a destroyed window left behind, kept out of the next timing.
void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

template <class Window> void showUntilPainted(Window& window) {
    PaintWatch watch;
    window.installEventFilter(&watch);
    window.show();
    while (watch.paints == 0) QApplication::processEvents();
    window.removeEventFilter(&watch);
}

void BM_MainWindow_FirstShow(benchmark::State& state) {
    const bool seeded = state.range(0) != 0;
    DataHome home;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(home.folder.path()).removeRecursively();
        if (seeded) {
            qtMainAppWindow seed;
            seed.preferences.set(prefkeys::kNewFeaturesPopupVersion, 43);
        }
        settle();
        state.ResumeTiming();
        auto window = std::make_unique<qtMainAppWindow>();
        showUntilPainted(*window);
        benchmark::DoNotOptimize(window.get());
        state.PauseTiming();
        window.reset();
        settle();
        state.ResumeTiming();
    }
    state.SetLabel(seeded ? "seeded preferences" : "first start");
}
BENCHMARK(BM_MainWindow_FirstShow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Qt's floor: the same number of direct children as the editor's window, none of them drawn.
void BM_BareMainWindow_FirstShow(benchmark::State& state) {
    DataHome home;
    int children = 0;
    {
        qtMainAppWindow probe;
        children = probe.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size();
    }
    for (auto _ : state) {
        auto window = std::make_unique<QMainWindow>();
        window->menuBar()->addMenu(QStringLiteral("File"));
        for (int i = 0; i < children; ++i) new QWidget(window.get());
        window->resize(1100, 750);
        showUntilPainted(*window);
        state.PauseTiming();
        window.reset();
        settle();
        state.ResumeTiming();
    }
    state.counters["children"] = children;
}
BENCHMARK(BM_BareMainWindow_FirstShow)->Unit(benchmark::kMillisecond);

// The 1100 × 750 window showing a 64 × 64 pixel-preview document of 10 layers, fitted, grid on.
struct ShownWindow {
    DataHome home;
    qtMainAppWindow window;
    ShownWindow() {
        std::unique_ptr<Document> document = benchdoc::bitmapStack(64, 10);
        document->pixelPreview = true;
        document->pixelWidth = document->pixelHeight = 64;
        window.documents->documents.append(document.release());
        window.documents->currentIndex = 0;
        showUntilPainted(window);
        window.resize(1100, 750);
        window.canvasWindow->setGridVisible(true);
        window.refreshForDocument();
        window.canvasWindow->rebuildDisplay(false, nullptr);
        QApplication::processEvents();
    }
};

void BM_MainWindow_IdleRepaint_1100x750(benchmark::State& state) {
    ShownWindow shown;
    const int rebuildsBefore = shown.window.canvasWindow->getRebuildCount();
    for (auto _ : state) shown.window.repaint();
    state.counters["rebuilds"] = shown.window.canvasWindow->getRebuildCount() - rebuildsBefore;
}
BENCHMARK(BM_MainWindow_IdleRepaint_1100x750)->Unit(benchmark::kMicrosecond);

// The blit floor: the canvas display image drawn once, scaled as the canvas draws it, into a
// plain widget of the canvas's size.
class BlitWidget : public QWidget {
public:
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(rect(), image);
    }
};

void BM_CanvasSizedBlit(benchmark::State& state) {
    ShownWindow shown;
    BlitWidget widget;
    const QImage* display = shown.window.canvasWindow->getDisplayImage();
    widget.image = display ? display->copy() : QImage();
    widget.resize(shown.window.canvasWindow->size());
    showUntilPainted(widget);
    for (auto _ : state) widget.repaint();
    state.SetLabel(QStringLiteral("%1 x %2 into %3 x %4")
                       .arg(widget.image.width())
                       .arg(widget.image.height())
                       .arg(widget.width())
                       .arg(widget.height())
                       .toStdString());
}
BENCHMARK(BM_CanvasSizedBlit)->Unit(benchmark::kMicrosecond);

void BM_MainWindow_RebuildDisplay_64x64x10(benchmark::State& state) {
    ShownWindow shown;
    for (auto _ : state) shown.window.canvasWindow->rebuildDisplay(false, nullptr);
}
BENCHMARK(BM_MainWindow_RebuildDisplay_64x64x10)->Unit(benchmark::kMicrosecond);

} // namespace
