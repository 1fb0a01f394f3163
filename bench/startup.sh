#!/usr/bin/env bash
# Start-up and idle memory: Lirova against a bare Qt window of the same size
# and against the bare window with one Chinese label, the programs taking
# turns round by round (bench/alternate.py), offscreen and under Xvfb.
#
# Start-up: process start to the first paint of every widget that can be seen
# (LIROVA_EXIT_WHEN_SHOWN=1; the bare window uses the same watch), taken from
# the moment each program reports there; the time to its exit is shown too.
# Goals: time <= 1.5x the bare window offscreen, <= 1.2x the bare window with
# text offscreen and under Xvfb; peak RSS at that moment <= 1.3x the bare
# window with text. Idle: RSS two seconds after the first paint <= 1.3x the
# bare window with text.
#
#   bash bench/startup.sh             (ROUNDS=40 IDLE_ROUNDS=10 to change)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${LIROVA_BUILD_DIR:-build/bench-release}
rounds=${ROUNDS:-40}
idle_rounds=${IDLE_ROUNDS:-10}

if [ -z "${LIROVA_NO_BUILD:-}" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target lirova bare_window -j"$(nproc)" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

# Settings from the environment only, so that no settings file is read and
# nothing is reported; no remembered state, as at a first start; start-up
# contacts no server.
export LIROVA_EXIT_WHEN_SHOWN=1
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
unset LIROVA_SETTINGS
export LIROVA_API_URL=http://127.0.0.1:9 LIROVA_API_HOST=127.0.0.1:9
export LIROVA_API_ORIGIN=http://127.0.0.1:9 LIROVA_API_REFERER=127.0.0.1:9

compare=(python3 bench/alternate.py)
programs=("bare=$build/bench/bare_window" "text=$build/bench/bare_window --with-text" "lirova=$build/bin/lirova")
ratios=(--compare lirova/bare --compare lirova/text)

echo "== load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "== start-up, offscreen, $rounds rounds"
QT_QPA_PLATFORM=offscreen "${compare[@]}" "$rounds" "${programs[@]}" "${ratios[@]}"
echo "== start-up, Xvfb, $rounds rounds"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" "${compare[@]}" "$rounds" "${programs[@]}" "${ratios[@]}"
echo "== idle, two seconds after the first paint, offscreen, $idle_rounds rounds"
QT_QPA_PLATFORM=offscreen "${compare[@]}" "$idle_rounds" "${programs[@]:1}" --compare lirova/text \
  --env LIROVA_EXIT_DELAY_MS=2000
