#!/usr/bin/env bash
# Runs the gap benchmark against a private PulseAudio server whose only sink
# is a null sink, so that what Lirova plays can be recorded and nothing is
# heard. Needs pulseaudio, pulseaudio-utils and gstreamer1.0-pulseaudio.
#   bash bench/gap.sh BUILD_DIR [rounds]
set -euo pipefail

build=${1:?usage: gap.sh BUILD_DIR [rounds]}
rounds=${2:-7}
for tool in pulseaudio parec pactl; do
  command -v "$tool" >/dev/null || { echo "gap.sh: $tool is missing (apt-get install pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio)" >&2; exit 2; }
done

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" PULSE_RUNTIME_PATH="$runtime/pulse"
# In the foreground of a background job, so that its own pid is known and it
# goes with the script.
pulseaudio --daemonize=no --exit-idle-time=-1 -n \
  --load="module-native-protocol-unix" --load="module-null-sink sink_name=lirova_gap" \
  --log-target=file:"$runtime/pulse.log" &
server=$!
stop() {
  kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  rm -rf "$runtime"
}
trap stop EXIT
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink lirova_gap

QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS= "$build/bench/gap_bench" "$rounds"
