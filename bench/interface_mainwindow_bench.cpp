// The main window: its first painted show in this process (a first start and one with seeded
// preferences) beside a bare QMainWindow with a menu bar and as many plain children; a whole
// start-up in a new process to the first exposed window on an X server (a first start, a second
// start over the home the first left, a bare QMainWindow); and the idle repaint of the whole
// window beside one drawImage of the canvas display's size and one display rebuild.
#include "bench/benchdialogs.h"
#include "bench/benchwindows.h"
#include "bench/benchstartup.h"
#include "benchdocuments.h"
#include "interface/app/startup.h"
#include "interface/app/preferences.h"
#include "interface/app/qtmainappwindow.h"
#include "interface/canvas/canvassettings.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "std_core/qt/process.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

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

template <class Window> void showUntilPainted(Window& window) {
    PaintWatch watch;
    window.installEventFilter(&watch);
    window.show();
    while (watch.paints == 0) QApplication::processEvents();
    window.removeEventFilter(&watch);
}

void BM_MainWindow_FirstShow(benchmark::State& state) {
    const bool seeded = state.range(0) != 0;
    BenchDataHome home;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(home.folder.path()).removeRecursively();
        if (seeded) {
            qtMainAppWindow seed;
            seed.preferences.set(prefkeys::kNewFeaturesPopupVersion, 43);
        }
        settleWindows();
        state.ResumeTiming();
        auto window = std::make_unique<qtMainAppWindow>();
        showUntilPainted(*window);
        benchmark::DoNotOptimize(window.get());
        state.PauseTiming();
        window.reset();
        settleWindows();
        state.ResumeTiming();
    }
    state.SetLabel(seeded ? "seeded preferences" : "first start");
}
BENCHMARK(BM_MainWindow_FirstShow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Qt's floor: the same number of direct children as the editor's window, none of them drawn.
void BM_BareMainWindow_FirstShow(benchmark::State& state) {
    BenchDataHome home;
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
        settleWindows();
        state.ResumeTiming();
    }
    state.counters["children"] = children;
}
BENCHMARK(BM_BareMainWindow_FirstShow)->Unit(benchmark::kMillisecond);

// Calls then once, at the first paint of window after its native window was exposed: the moment
// a person first sees it.
class ExposedWatch : public QObject {
public:
    ExposedWatch(QWidget* window, std::function<void()> then)
        : QObject(window), window(window), then(std::move(then)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (then && event->type() == QEvent::Paint && window->windowHandle() &&
            window->windowHandle()->isExposed()) {
            std::function<void()> call = std::move(then);
            then = nullptr;
            call();
        }
        return false;
    }

private:
    QWidget* window;
    std::function<void()> then;
};

// Says that the window is seen, then closes it from the event loop, as a person would.
void reportExposedThenClose(QWidget* window) {
    std::printf("%s\n", kStartUpExposedLine);
    std::fflush(stdout);
    QTimer::singleShot(0, window, [window] { window->close(); });
}

enum StartKind { START_FIRST, START_SECOND, START_BARE_WINDOW };
const char* const kStartModes[] = {"first", "second", "bare"};

// Every XDG home in one temporary folder, handed to the child processes.
struct XdgHomes {
    QTemporaryDir folder;
    QProcessEnvironment environment(const char* mode) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(name), folder.path() + QLatin1Char('/') + name);
        env.insert(QString::fromLatin1(kStartUpChildVariable), QString::fromLatin1(mode));
        return env;
    }
};

// Starts this executable as the child for mode; true once it said its window is exposed. The
// child is left to close its window and exit.
bool startChildUntilExposed(QProcess& child, const XdgHomes& homes, const char* mode) {
    child.setProcessEnvironment(homes.environment(mode));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForStarted(10000)) return false;
    const QByteArray marker = QByteArray(kStartUpExposedLine) + '\n';
    QByteArray output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!output.contains(marker) && std::chrono::steady_clock::now() < deadline) {
        if (!child.waitForReadyRead(1000) && child.state() == QProcess::NotRunning) break;
        output += child.readAllStandardOutput();
    }
    return output.contains(marker);
}

// The child has closed its window and exited normally, leaving its home as a person's start would.
bool childFinished(QProcess& child) {
    return child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit &&
           child.exitCode() == 0;
}

// From a new process to the first exposed and painted window: the editor's own start-up (scale
// probe, application object, every panel, the preset install, the font list) on a fresh home and
// on the home one start left, beside Qt's floor of one bare QMainWindow. Only an X server exposes
// a window as a desktop does; the offscreen platform skips.
void BM_StartUp_FirstExposedWindow(benchmark::State& state) {
    const StartKind kind = StartKind(state.range(0));
    state.SetLabel(kind == START_FIRST    ? "first start, fresh home"
                   : kind == START_SECOND ? "second start, same home"
                                          : "bare QMainWindow");
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display and QT_QPA_PLATFORM=xcb (xvfb-run)");
        return;
    }
    const char* mode = kStartModes[kind];
    auto homes = std::make_unique<XdgHomes>();
    if (kind == START_SECOND) {
        QProcess first;
        if (!startChildUntilExposed(first, *homes, kStartModes[START_FIRST]) ||
            !childFinished(first)) {
            state.SkipWithError("the first start before the second did not finish");
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (kind == START_FIRST) homes = std::make_unique<XdgHomes>();
        QProcess child;
        state.ResumeTiming();
        const bool exposed = startChildUntilExposed(child, *homes, mode);
        state.PauseTiming();
        const bool finished = childFinished(child);
        state.ResumeTiming();
        if (!exposed || !finished) {
            state.SkipWithError(exposed ? "the child did not exit cleanly"
                                        : "the child's window was never exposed");
            break;
        }
    }
}
BENCHMARK(BM_StartUp_FirstExposedWindow)
    ->Arg(START_FIRST)
    ->Arg(START_SECOND)
    ->Arg(START_BARE_WINDOW)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The 1100 × 750 window showing a 64 × 64 pixel-preview document of 10 layers, fitted, grid on.
struct ShownWindow {
    BenchDataHome home;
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

int runStartUpChild(int argc, char** argv, const char* mode) {
    // No person answers: the what's-new box of a first start closes at once.
    setDialogAnswerer(dismissEveryDialog);
    if (std::string(mode) == kStartModes[START_BARE_WINDOW]) {
        QApplication application(argc, argv);
        initProcess();
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("File"));
        window.resize(1100, 750);
        new ExposedWatch(&window, [&window] { reportExposedThenClose(&window); });
        window.show();
        return QApplication::exec();
    }
    // As main starts the editor.
    return runApplication(argc, argv, [] {
        auto window = std::make_unique<qtMainAppWindow>();
        qtMainAppWindow* w = window.get();
        new ExposedWatch(w, [w] { reportExposedThenClose(w); });
        StartedMainWindow started = startedMainWindow(std::move(window));
        started.shutDown = [w] { w->shutDown(); };
        return started;
    });
}
