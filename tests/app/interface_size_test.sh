#!/usr/bin/env bash
# The interface size setting, on a real start: the window keeps its logical
# 777 x 427 and is drawn with twice the pixels at 200 percent; a scale the
# user set in QT_SCALE_FACTOR wins, and a size that is no step is named and
# ignored. Usage: interface_size_test.sh LIROVA
set -uo pipefail
app=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# png_size FILE: "width x height" from the PNG header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{printf "%dx%d\n", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'
}

# start <expected picture size> <expected text on stderr or empty> -- VAR=value...
start() {
  local want=$1 err=$2
  shift 3
  local shot="$work/shot.png"
  rm -f "$shot"
  mkdir -p "$work/config" "$work/state" "$work/data"
  env -u LIROVA_SETTINGS -u QT_SCALE_FACTOR QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS= \
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" \
    LIROVA_API_URL=http://127.0.0.1:9 LIROVA_SCREENSHOT="$shot" "$@" \
    timeout 120 "$app" >"$work/out" 2>"$work/err"
  local got
  got=$([ -f "$shot" ] && png_size "$shot")
  if [ "$got" != "$want" ] || { [ -n "$err" ] && ! grep -qF -- "$err" "$work/err"; }; then
    echo "FAIL: $*: picture ${got:-missing} (want $want)"
    sed 's/^/  stderr: /' "$work/err"
    failures=$((failures + 1))
  fi
}

start 777x427 "" --
start 1554x854 "" -- LIROVA_INTERFACE_SIZE=200
start 1166x641 "" -- LIROVA_INTERFACE_SIZE=150
start 777x427 "" -- LIROVA_INTERFACE_SIZE=200 QT_SCALE_FACTOR=1
start 777x427 "interface_size" -- LIROVA_INTERFACE_SIZE=175
exit $((failures > 0))
