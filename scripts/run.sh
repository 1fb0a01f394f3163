#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lirova.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIROVA_BUILD_TESTS=OFF -DLIROVA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

if [ ! -x "$build/src/app/lirova" ]; then
  echo "Built the libraries; the application window is not there yet."
  exit 0
fi
exec "$build/src/app/lirova"
