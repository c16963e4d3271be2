#!/usr/bin/env bash
# Installs the dependencies, builds the editor in Release and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DSTRENNA_TESTS=OFF -DSTRENNA_BENCH=OFF
cmake --build "$root/build/release" -j "$(nproc)"
if [ ! -x "$root/build/release/strenna" ]; then
    echo "The editor's main window is not built yet: only the libraries and tests exist." >&2
    exit 1
fi
exec "$root/build/release/strenna"
