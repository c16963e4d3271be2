#!/usr/bin/env bash
# Installs the dependencies, builds everything with ASan/UBSan and runs every test (offscreen,
# again under a German locale, and on Xvfb), runs the tests of the threaded parts under
# ThreadSanitizer, then builds the benchmarks in Release and gives each a short smoke run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"

cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSTRENNA_SANITIZE=ON -DSTRENNA_BENCH=OFF
cmake --build "$root/build/test" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs" -LE xvfb
# The interface tests and the file-text suites again under a comma-decimal user locale.
LC_ALL=de_DE.UTF-8 ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs" \
    -L locale -LE xvfb
# Real windows on a virtual X server, one at a time; screenshots go to build/test/artefacts/.
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 2560x1600x24" \
    ctest --test-dir "$root/build/test" --output-on-failure -L xvfb

# The threaded parts again under ThreadSanitizer, with parallelFor on plain std::threads; only
# their own test executables are built (tests/tsan.cmake), and every report fails its test.
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSTRENNA_TSAN=ON -DSTRENNA_BENCH=OFF
cmake --build "$root/build/tsan" -j "$jobs" --target tsan_tests
ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" -LE xvfb
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 2560x1600x24" \
    ctest --test-dir "$root/build/tsan" --output-on-failure -L xvfb

cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DSTRENNA_SANITIZE=OFF -DSTRENNA_BENCH=ON -DSTRENNA_TESTS=OFF
cmake --build "$root/build/bench" -j "$jobs"
for b in "$root"/build/bench/bench/*_bench; do
    [ -x "$b" ] || continue
    echo "== smoke run: $(basename "$b")"
    "$b" --benchmark_min_time=0.01 >/dev/null
done
# The time-lapse cases grab a real window and the start-up cases wait for one to be exposed; in
# the run above they report an error skip.
echo "== smoke run: interface_bench on Xvfb"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 2560x1600x24" \
    "$root/build/bench/bench/interface_bench" --benchmark_filter='Timelapse|StartUp' \
    --benchmark_min_time=0.01 >/dev/null
