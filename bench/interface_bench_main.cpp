// The interface benchmarks' entry point: an offscreen application object, as the tests use,
// then the process start-up fixes and a dialog seam nobody answers, then Google Benchmark. Started
// as the start-up benchmark's child, it runs that one start instead.
#include "bench/benchdialogs.h"
#include "bench/benchstartup.h"
#include "std_core/qt/process.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (const char* mode = std::getenv(kStartUpChildVariable))
        return runStartUpChild(argc, argv, mode);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    initProcess();
    setDialogAnswerer(dismissEveryDialog);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
