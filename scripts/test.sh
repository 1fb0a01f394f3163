#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

jobs=$(nproc)
build=build/asan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DLIROVA_SANITIZE=ON -DLIROVA_WERROR=ON -DLIROVA_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Each fuzz target briefly, from its seed corpus (scripts/fuzz.sh), the install
# and the package, then the unit tests, whose summary closes the run.
bash scripts/fuzz.sh 3
# A release build installed into a staging folder, and the Debian package.
bash scripts/check-package.sh
ctest --test-dir "$build" --output-on-failure -j"$jobs"
