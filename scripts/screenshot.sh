#!/usr/bin/env bash
# Takes docs/screenshot.png: Lirova under a virtual X server, searching the
# sample aggregator and playing its second song with the lyrics panel open;
# then docs/screenshot-dark.png, the same in the dark theme; then
# docs/maximised.png, the same maximised on a 1600 x 1000 screen by a window
# manager (openbox).
# Usage: scripts/screenshot.sh [keyword]
set -euo pipefail
cd "$(dirname "$0")/.."

keyword=${1:-love}
build=${LIROVA_BUILD_DIR:-build/release}
out=${LIROVA_SCREENSHOT_OUT:-docs/screenshot.png}
dark_out=${LIROVA_DARK_SCREENSHOT_OUT:-docs/screenshot-dark.png}
maximised_out=${LIROVA_MAXIMISED_SCREENSHOT_OUT:-docs/maximised.png}

bash scripts/install-deps.sh run
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIROVA_BUILD_TESTS=OFF -DLIROVA_BUILD_BENCHMARKS=OFF -DLIROVA_BUILD_SAMPLE_AGGREGATOR=ON >/dev/null
cmake --build "$build" --target lirova lirova-sample-aggregator -j"$(nproc)" >/dev/null

work=$(mktemp -d)
aggregator_pid=""
cleanup() {
  if [ -n "$aggregator_pid" ]; then kill "$aggregator_pid" 2>/dev/null || true; wait "$aggregator_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/lirova-sample-aggregator" --port 0 --quiet >"$work/aggregator.out" &
aggregator_pid=$!
for _ in $(seq 50); do
  grep -q '^port ' "$work/aggregator.out" 2>/dev/null && break
  sleep 0.1
done
port=$(awk '/^port /{print $2; exit}' "$work/aggregator.out")
[ -n "$port" ] || { echo "the sample aggregator did not start" >&2; exit 1; }

mkdir -p "$(dirname "$out")" "$(dirname "$dark_out")" "$(dirname "$maximised_out")" "$work/config" "$work/state" \
  "$work/dark" "$work/maximised/lirova"
host=127.0.0.1:$port
# shot <state folder> <picture> <command before lirova...>
shot() {
  local state=$1 picture=$2
  shift 2
  env -u LIROVA_SETTINGS XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$state" DBUS_SESSION_BUS_ADDRESS= \
    LIROVA_API_URL="http://$host" LIROVA_API_HOST="$host" LIROVA_API_ORIGIN="http://$host" LIROVA_API_REFERER="$host" \
    LIROVA_GROUP_JOIN_URL="https://example.com/join" LIROVA_CONTACT_NUMBER="123456789" \
    LIROVA_DEMO_QUERY="$keyword" LIROVA_DEMO_PLAY=1 LIROVA_SCREENSHOT="$(realpath -m "$picture")" \
    "$@" "$build/bin/lirova"
  echo "wrote $picture"
}
shot "$work/state" "$out" xvfb-run -a -s "-screen 0 1280x800x24"
shot "$work/dark" "$dark_out" env LIROVA_THEME=dark xvfb-run -a -s "-screen 0 1280x800x24"
# The state file says the window was maximised last time.
printf '{"main_window": {"maximised": true}}\n' >"$work/maximised/lirova/state.json"
shot "$work/maximised" "$maximised_out" bash tests/ui/qt/under_window_manager.sh
