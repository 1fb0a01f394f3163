#!/usr/bin/env bash
# The real program, offscreen, on a private session bus: a volume changed over
# MPRIS is on disk however the program ends (SIGTERM as at logout, SIGINT as
# Ctrl+C, or SIGKILL after the one-second quiet time), and a FIFO put where
# the settings file or the state file belongs neither blocks start-up nor
# goes unmentioned.
set -uo pipefail
app=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/lirova-state-exit.XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

mkdir -m 700 "$work/runtime"
printf 'api_url = http://127.0.0.1:9\n' >"$work/settings.ini"
chmod 600 "$work/settings.ini"
export XDG_RUNTIME_DIR=$work/runtime HOME=$work XDG_STATE_HOME=$work/state LIROVA_SETTINGS=$work/settings.ini
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="lirova.instance.debug=true"
unset LIROVA_EXIT_WHEN_SHOWN LIROVA_SCREENSHOT LIROVA_DEMO_QUERY LIROVA_API_URL
state=$work/state/lirova/state.json

# volume_survives <signal> <now | quiet: once the quiet time has passed> <exit code>
volume_survives() {
  local signal=$1 wait=$2 want=$3 volume=$((RANDOM % 90 + 5)) code
  rm -f "$state"
  "$app" >"$work/log" 2>&1 &
  pid=$!
  for _ in $(seq 300); do grep -q "answering later starts" "$work/log" && break; sleep 0.1; done
  local set=no
  for _ in $(seq 100); do
    if gdbus call --session --dest org.mpris.MediaPlayer2.lirova --object-path /org/mpris/MediaPlayer2 \
      --method org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player Volume "<0.$(printf %02d "$volume")>" \
      >/dev/null 2>&1; then
      set=yes
      break
    fi
    sleep 0.1
  done
  [ "$set" = yes ] || { fail "$signal: the volume could not be set over MPRIS"; cat "$work/log"; }
  # The state is written a second after the change; a loaded machine may take
  # longer to get there, which is no fault of the kill.
  if [ "$wait" = quiet ]; then
    for _ in $(seq 300); do grep -q "\"volume\": $volume," "$state" 2>/dev/null && break; sleep 0.1; done
  fi
  kill -"$signal" "$pid"
  timeout 20 tail --pid="$pid" -f /dev/null
  wait "$pid"
  code=$?
  pid=
  [ "$code" = "$want" ] || { fail "$signal: exit code $code, want $want"; cat "$work/log"; }
  grep -q "\"volume\": $volume," "$state" 2>/dev/null ||
    { fail "$signal ($wait): volume $volume not saved"; cat "$state" "$work/log" 2>/dev/null; }
}

volume_survives TERM now 143
volume_survives INT now 130
volume_survives KILL quiet 137

# fifo_does_not_block <path> <variable=value...>: the program still reaches
# its first paint and names the file.
fifo_does_not_block() {
  local fifo=$1
  shift
  rm -f "$fifo"
  mkdir -p "$(dirname "$fifo")"
  mkfifo "$fifo"
  env "$@" LIROVA_EXIT_WHEN_SHOWN=1 timeout 30 "$app" >"$work/log" 2>&1
  local code=$?
  [ "$code" = 0 ] || fail "a FIFO at $fifo: exit code $code (124: start-up blocked)"
  grep -q "$fifo" "$work/log" || { fail "a FIFO at $fifo is not mentioned"; cat "$work/log"; }
  rm -f "$fifo"
}

fifo_does_not_block "$work/fifo.ini" LIROVA_SETTINGS="$work/fifo.ini" LIROVA_API_URL=http://127.0.0.1:9
fifo_does_not_block "$state"

exit $((failures > 0))
