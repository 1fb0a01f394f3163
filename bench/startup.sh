#!/usr/bin/env bash
# Start-up time: Lirova from process start to its main window shown and
# painted, against a bare Qt Widgets window of the same size, both headless
# (QT_QPA_PLATFORM=offscreen), measured with hyperfine in one run.
# Goal: Lirova takes at most 1.5 times as long as the bare window. A third
# command, the bare window with one line of Chinese text, separates what the
# font system costs any window that shows text.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${LIROVA_BUILD_DIR:-build/bench-release}
runs=${RUNS:-30}

bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIROVA_BUILD_TESTS=OFF -DLIROVA_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target lirova bare_window -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config"

# Settings from the environment only, so that no settings file is read and
# nothing is reported; start-up contacts no server.
export QT_QPA_PLATFORM=offscreen
export LIROVA_EXIT_WHEN_SHOWN=1
export XDG_CONFIG_HOME="$work/config"
unset LIROVA_SETTINGS
export LIROVA_API_URL=http://127.0.0.1:9 LIROVA_API_HOST=127.0.0.1:9
export LIROVA_API_ORIGIN=http://127.0.0.1:9 LIROVA_API_REFERER=127.0.0.1:9

hyperfine --warmup 3 --runs "$runs" --shell=none --export-json "$work/startup.json" \
  --command-name "bare Qt window" "$build/bench/bare_window" \
  --command-name "bare window with one Chinese label" "$build/bench/bare_window --with-text" \
  --command-name "lirova" "$build/src/app/lirova"

python3 - "$work/startup.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
bare, text, lirova = (results[name] for name in ("bare Qt window", "bare window with one Chinese label", "lirova"))
for name, r in (("bare window", bare), ("bare + text", text), ("lirova", lirova)):
    print(f"{name:12} {r['mean'] * 1000:7.1f} ms ± {r['stddev'] * 1000:.1f}  (median {r['median'] * 1000:.1f})")
ratio = lirova["mean"] / bare["mean"]
print(f"lirova / bare window: {ratio:.2f} (goal: 1.5 or less) -> {'met' if ratio <= 1.5 else 'NOT met'}")
print(f"lirova / bare + text: {lirova['mean'] / text['mean']:.2f}")
PY
