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
stop() {
  PULSE_RUNTIME_PATH="$runtime" pulseaudio --kill 2>/dev/null || true
  rm -rf "$runtime"
}
trap stop EXIT

export XDG_RUNTIME_DIR="$runtime" PULSE_RUNTIME_PATH="$runtime/pulse"
pulseaudio --daemonize=yes --exit-idle-time=-1 -n --disallow-exit \
  --load="module-native-protocol-unix" --load="module-null-sink sink_name=lirova_gap" \
  --log-target=file:"$runtime/pulse.log"
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink lirova_gap

QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS= "$build/bench/gap_bench" "$rounds"
