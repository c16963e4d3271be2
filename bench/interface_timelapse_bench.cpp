// The time-lapse recorder's work per frame at 1920 x 1080 on a real X server: the grab alone
// (window pixels, pointer, conversion) beside the grab plus the encode of that frame, whose sum
// must stay below 33 ms for speed 1x, and the stop latency (finishing a recording). Needs an X
// display and QT_QPA_PLATFORM=xcb (xvfb-run in the smoke run); elsewhere each case reports an
// error skip.
#include "interface/app/timelapsesession.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/qmmediasaver.h"
#include "std_core/platform/screencapture.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A window that looks like work in progress: flat panels with a noisy drawing in the middle,
// part of which changes at every step so that the encoder has motion to code.
class BenchWindow : public QWidget {
public:
    BenchWindow() {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(0, 0, kWidth, kHeight);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void step() {
        ++frame;
        update(QRect(400 + (frame * 12) % 800, 300, 240, 240));
        QCoreApplication::processEvents();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(70, 70, 70));
        painter.fillRect(QRect(kWidth - 300, 0, 300, kHeight), QColor(50, 50, 50));
        for (int y = 200; y < 900; y += 8)
            for (int x = 300; x < 1500; x += 8)
                painter.fillRect(x, y, 8, 8, QColor((x * 7 + y * 3) & 255, (x ^ y) & 255, y & 255));
        painter.fillRect(QRect(400 + (frame * 12) % 800, 300, 120, 120), QColor(255, 208, 0));
    }

private:
    int frame = 0;
};

struct Display {
    std::unique_ptr<BenchWindow> window;
    std::unique_ptr<ScreenCapture> capture;
};

// The shown window and a capture of it, or a reason why there is none.
std::string openDisplay(Display& display) {
    if (!std::getenv("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
        return "needs an X display and QT_QPA_PLATFORM=xcb";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (screen.width() < kWidth || screen.height() < kHeight)
        return "the screen is smaller than 1920 x 1080";
    display.window = std::make_unique<BenchWindow>();
    display.window->show();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!display.window->windowHandle()->isExposed() &&
           std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!display.window->windowHandle()->isExposed()) return "the window was not shown";
    QCoreApplication::processEvents();
    display.capture = openScreenCapture(std::uint32_t(display.window->winId()));
    if (!display.capture) return "no capture of the window";
    IntImage probe;
    for (int i = 0; i < 50 && !display.capture->grab(probe, true); ++i)
        QCoreApplication::processEvents();
    if (probe.getWidth() != kWidth || probe.getHeight() != kHeight)
        return "the grab does not have the window's size";
    return {};
}

// False, with the reason as the case's error skip, when there is no display to grab.
bool openDisplay(benchmark::State& state, Display& display) {
    const std::string why = openDisplay(display);
    if (!why.empty()) state.SkipWithError(why.c_str());
    return why.empty();
}

std::string scratchPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("strenna_timelapse_bench_" + std::to_string(getpid()) + "_" + name))
        .string();
}

// The recorder's writer as it opens it.
std::unique_ptr<QMMediaSaver> openSaver(const std::string& path) {
    std::unique_ptr<QMMediaSaver> saver(QMMediaSaver::create());
    TimelapseCaptureJob job;
    if (!saver->open(path, kWidth, kHeight, job.frameDuration, false, 44100, job.quality,
                     job.videoFormat))
        return nullptr;
    return saver;
}

void BM_TimelapseGrab_1920x1080(benchmark::State& state) {
    Display display;
    if (!openDisplay(state, display)) return;
    IntImage image;
    for (auto _ : state) {
        state.PauseTiming();
        display.window->step();
        state.ResumeTiming();
        if (!display.capture->grab(image, true)) {
            state.SkipWithError("a grab failed");
            break;
        }
        benchmark::DoNotOptimize(image.getData8());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimelapseGrab_1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TimelapseGrabAndEncode_1920x1080(benchmark::State& state) {
    Display display;
    if (!openDisplay(state, display)) return;
    const std::string path = scratchPath("frames.mp4");
    std::unique_ptr<QMMediaSaver> saver = openSaver(path);
    if (!saver) {
        state.SkipWithError("the video could not be opened");
        return;
    }
    IntImage image;
    for (auto _ : state) {
        state.PauseTiming();
        display.window->step();
        state.ResumeTiming();
        display.capture->grab(image, true);
        saver->writeVideoFrame(image);
    }
    // After the loop nothing is timed.
    saver->finish();
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimelapseGrabAndEncode_1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stop latency: finish of a recording of 30 seconds at the default 0.1 s (300 frames, of which
// the encoder still holds its look-ahead when Stop comes).
void BM_TimelapseFinish_30sAt3x_1920x1080(benchmark::State& state) {
    Display display;
    if (!openDisplay(state, display)) return;
    const std::string path = scratchPath("finish.mp4");
    IntImage image;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QMMediaSaver> saver = openSaver(path);
        if (!saver) {
            state.SkipWithError("the video could not be opened");
            break;
        }
        for (int frame = 0; frame < 300; ++frame) {
            display.window->step();
            display.capture->grab(image, true);
            saver->writeVideoFrame(image);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(saver->finish());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_TimelapseFinish_30sAt3x_1920x1080)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
