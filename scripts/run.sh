#!/usr/bin/env bash
# Installs the dependencies, builds the editor in Release and starts it; the arguments are
# the files to open, as the desktop launcher passes them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DSTRENNA_TESTS=OFF -DSTRENNA_BENCH=OFF
cmake --build "$root/build/release" -j "$(nproc)"
exec "$root/build/release/strenna" "$@"
