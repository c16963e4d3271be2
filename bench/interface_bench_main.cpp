// The interface benchmarks' entry point: an offscreen application object, as the tests use,
// then the process start-up fixes and a dialog seam nobody answers, then Google Benchmark.
#include "bench/benchdialogs.h"
#include "std_core/qt/process.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv) {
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
