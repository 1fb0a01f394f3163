#!/usr/bin/env bash
# Runs a program on a virtual X screen of 1600 x 1000 with openbox managing
# its windows, once openbox has taken the screen.
# Usage: under_window_manager.sh PROGRAM [ARGS...]
set -euo pipefail
if [ -z "${LIROVA_UNDER_XVFB:-}" ]; then
  exec env LIROVA_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi
openbox --sm-disable >/dev/null 2>&1 &
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start" >&2; exit 1; }
"$@"
