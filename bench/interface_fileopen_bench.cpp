// Opening files through the window: a 50-layer animated project through openFile beside the
// project reader alone on the same file, with the time the window's refreshes take (panels,
// canvas rebuild, palette) measured around its callbacks; and a 500-frame 512² GIF imported as
// a new document and into a 3-frame document beside the GIF reader alone, with the peak
// resident growth of each beside the frames' own size.
#include "bench/benchgifs.h"
#include "bench/benchdialogs.h"
#include "bench/benchwindows.h"
#include "bench/benchprojects.h"
#include "bench/benchscratch.h"
#include "core/document.h"
#include "interface/app/filecommands.h"
#include "interface/app/openfile.h"
#include "interface/app/qtmainappwindow.h"
#include "std_core/graphics/gifreader.h"
#include "std_core/qt/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kProjectSide = 512, kProjectLayers = 50, kProjectFrames = 24;
constexpr int kGifFrames = 500;

// Every modal takes its first button, or a cancelled file dialog, so that nothing waits.
struct AnswerEverything {
    AnswerEverything() {
        setDialogAnswerer([](const DialogRequest&) { return DialogReply{}; });
    }
    ~AnswerEverything() { setDialogAnswerer(dismissEveryDialog); }
};

// The peak resident size since the last reset, in kibibytes. Linux resets the high-water mark
// through clear_refs; where that is refused the process-wide peak of getrusage stands in, and a
// growth that stays under an earlier case's peak then reads as 0.
long statusKib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
    return -1;
}
struct PeakWatch {
    long startKib = 0;
    void reset() {
        // Freed heap pages stay resident and would hide the growth.
        malloc_trim(0);
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.close();
        startKib = statusKib("VmRSS:");
    }
    long peakKib() const {
        long hwm = statusKib("VmHWM:");
        if (hwm < 0) {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            hwm = usage.ru_maxrss;
        }
        return hwm;
    }
    double growthMegabytes() const { return double(peakKib() - startKib) / 1024.0; }
};

const std::string& projectFile() {
    static const std::string path = [] {
        const benchproject::Fixture f =
            benchproject::makeFixture(kProjectSide, kProjectLayers, kProjectFrames);
        const std::string work = benchScratchPath() + "/projectwork/";
        fs::create_directory(work);
        const std::string p = benchScratchPath() + "/open50.snf";
        if (!f.doc->saveProject(work, p, false)) return std::string();
        return p;
    }();
    return path;
}

const std::string& gifFile() {
    static const std::string path = [] {
        const std::string p = benchScratchPath() + "/open500.gif";
        return benchgif::writeGifFile(p, benchgif::gradientFrame, kGifFrames) ? p : std::string();
    }();
    return path;
}

// The window's callbacks in host, each adding its time to spent.
void timeCallbacks(FileCommandHost& host, double& spent) {
    auto wrap = [&spent](std::function<void()>& callback) {
        if (!callback) return;
        callback = [inner = callback, &spent] {
            const auto start = Clock::now();
            inner();
            spent += std::chrono::duration<double>(Clock::now() - start).count();
        };
    };
    wrap(host.refreshForDocument);
    wrap(host.rebuildDisplay);
    if (host.showPalette)
        host.showPalette = [inner = host.showPalette, &spent](const QMArray<QMRGBColor>& colors) {
            const auto start = Clock::now();
            const int dropped = inner(colors);
            spent += std::chrono::duration<double>(Clock::now() - start).count();
            return dropped;
        };
    if (host.setColorManagementScheme)
        host.setColorManagementScheme = [inner = host.setColorManagementScheme, &spent](int index) {
            const auto start = Clock::now();
            inner(index);
            spent += std::chrono::duration<double>(Clock::now() - start).count();
        };
}

int openedLayers(qtMainAppWindow& window) {
    Document* doc = window.documents->currentDocument();
    return doc ? int(doc->collectLayers(false).count) : 0;
}

void BM_FileOpen_Project_Window(benchmark::State& state) {
    const std::string& path = projectFile();
    if (path.empty()) {
        state.SkipWithError("project not written");
        return;
    }
    AnswerEverything answers;
    BenchDataHome home;
    qtMainAppWindow window;
    window.show();
    settleWindows();
    double windowSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FileCommandHost host = window.fileCommandHost();
        timeCallbacks(host, windowSeconds);
        state.ResumeTiming();
        openFile(host, QMString(path.c_str()), false);
        state.PauseTiming();
        settleWindows();
        state.ResumeTiming();
    }
    if (openedLayers(window) < kProjectLayers) state.SkipWithError("project did not open");
    state.counters["ms_window"] =
        benchmark::Counter(windowSeconds * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FileOpen_Project_Window)
    ->Name("BM_FileOpen_Project_Window/512x50x24")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reader alone on the same file, into a fresh work folder as the open makes.
void BM_FileOpen_Project_LoaderAlone(benchmark::State& state) {
    const std::string& path = projectFile();
    if (path.empty()) {
        state.SkipWithError("project not written");
        return;
    }
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = benchScratchPath() + "/load" + std::to_string(next++) + "/";
        fs::create_directory(folder);
        auto doc = std::make_unique<Document>(1, 1);
        state.ResumeTiming();
        if (doc->loadProject(folder, path) != 1) state.SkipWithError("load failed");
        state.PauseTiming();
        doc.reset();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FileOpen_Project_LoaderAlone)
    ->Name("BM_FileOpen_Project_LoaderAlone/512x50x24")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void reportGif(benchmark::State& state, const PeakWatch& peak) {
    state.counters["MB_peak_growth"] = peak.growthMegabytes();
    state.counters["MB_frames"] = double(kGifFrames) * benchgif::kSide * benchgif::kSide * 4 / 1e6;
}

// into: 0 as a new document, 3 into a document of that many frames.
void BM_FileOpen_Gif_Window(benchmark::State& state) {
    const std::string& path = gifFile();
    if (path.empty()) {
        state.SkipWithError("GIF not written");
        return;
    }
    const int into = int(state.range(0));
    AnswerEverything answers;
    BenchDataHome home;
    qtMainAppWindow window;
    window.show();
    settleWindows();
    PeakWatch peak;
    double windowSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.documents->clear();
        if (into > 0) {
            Document* doc = window.documents->addDocument(benchgif::kSide, benchgif::kSide);
            doc->animation.frameCount = into;
            doc->master.insertFrame(into - 1);
        }
        window.refreshForDocument();
        settleWindows();
        FileCommandHost host = window.fileCommandHost();
        timeCallbacks(host, windowSeconds);
        peak.reset();
        state.ResumeTiming();
        openFile(host, QMString(path.c_str()), into > 0);
        state.PauseTiming();
        reportGif(state, peak);
        settleWindows();
        state.ResumeTiming();
    }
    const Document* doc = window.documents->currentDocument();
    if (!doc || doc->animation.frameCount < kGifFrames) state.SkipWithError("GIF did not open");
    state.counters["ms_window"] =
        benchmark::Counter(windowSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.SetLabel(into > 0 ? "into a 3-frame document" : "as a new document");
}
BENCHMARK(BM_FileOpen_Gif_Window)
    ->Name("BM_FileOpen_Gif_Window/512x512x500")
    ->Arg(0)
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reader alone, keeping every frame as the import does.
void BM_FileOpen_Gif_LoaderAlone(benchmark::State& state) {
    const std::string& path = gifFile();
    if (path.empty()) {
        state.SkipWithError("GIF not written");
        return;
    }
    PeakWatch peak;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<std::uint8_t>> frames;
        frames.reserve(kGifFrames);
        peak.reset();
        state.ResumeTiming();
        loadGif(
            path,
            [&](unsigned char* rgba, int width, int height) {
                frames.emplace_back(rgba, rgba + std::size_t(width) * height * 4);
            },
            nullptr);
        state.PauseTiming();
        if (frames.size() != std::size_t(kGifFrames)) state.SkipWithError("GIF did not decode");
        reportGif(state, peak);
        frames.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FileOpen_Gif_LoaderAlone)
    ->Name("BM_FileOpen_Gif_LoaderAlone/512x512x500")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
