#!/usr/bin/env bash
# The real program under Xvfb, on this session bus with the accessibility bus
# up, against a local sample aggregator; accessibility_test.py reads it.
# Run under xvfb-run and dbus-run-session:
#   accessibility_test.sh LIROVA SAMPLE_AGGREGATOR
set -euo pipefail
lirova=$1
aggregator=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
pids+=($!)
"$aggregator" --port 0 --quiet >"$work/aggregator.out" &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q '^port ' "$work/aggregator.out" 2>/dev/null && break
  sleep 0.05
done
port=$(awk '/^port /{print $2; exit}' "$work/aggregator.out")
[ -n "$port" ] || { echo "the sample aggregator did not start" >&2; exit 1; }

mkdir -p "$work/config" "$work/data" "$work/state"
: >"$work/config/settings.ini"
LSAN_OPTIONS=suppressions=$here/../../support/media_leaks.supp QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
  XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work \
  LIROVA_SETTINGS=$work/config/settings.ini LIROVA_API_URL=http://127.0.0.1:$port LIROVA_API_HOST=127.0.0.1:$port \
  "$lirova" >"$work/lirova.log" 2>&1 &
lirova_pid=$!
pids+=("$lirova_pid")

status=0
/usr/bin/python3 "$here/accessibility_test.py" || status=$?
kill "$lirova_pid" 2>/dev/null || true
wait "$lirova_pid" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
  echo "--- lirova's output" >&2
  cat "$work/lirova.log" >&2
fi
exit "$status"
