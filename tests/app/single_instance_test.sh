#!/usr/bin/env bash
# Two starts of the real program under a private runtime directory: the second
# asks the first to come forward and ends with 0, also when the first started
# hidden (--hidden); a socket left behind by a
# killed instance does not stop the next start, nor does a program that holds
# the socket and never takes a connection.
set -uo pipefail
app=$1
squatter=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/lirova-instance.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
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
export XDG_RUNTIME_DIR=$work/runtime HOME=$work LIROVA_SETTINGS=$work/settings.ini QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES="lirova.instance.debug=true"
unset LIROVA_EXIT_WHEN_SHOWN LIROVA_SCREENSHOT LIROVA_DEMO_QUERY LIROVA_API_URL
socket=$work/runtime/lirova/instance

# start_first <log> [args]: starts an instance in the background and waits
# until it answers later starts.
start_first() {
  "$app" "${@:2}" >"$1" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do
    grep -q "answering later starts" "$1" && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# second <first log>: a second start ends with 0 and the first was asked.
second() {
  local code
  timeout 30 "$app" >"$work/second.log" 2>&1
  code=$?
  [ "$code" = 0 ] || { fail "the second start ended with $code"; cat "$work/second.log"; }
  for _ in $(seq 50); do grep -q "a second start asks for the window" "$1" && break; sleep 0.1; done
  grep -q "a second start asks for the window" "$1" || { fail "the first instance was not asked to come forward"; cat "$1"; }
  kill -0 "${pids[-1]}" 2>/dev/null || fail "the first instance ended"
}

start_first "$work/first.log" || { fail "the first instance did not start"; cat "$work/first.log"; exit 1; }
second "$work/first.log"

# A crash leaves the socket file; the next start becomes the running one.
kill -9 "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null
[ -S "$socket" ] || fail "the killed instance left no socket (the case is not tested)"
start_first "$work/third.log" || { fail "a start after a crash did not run"; cat "$work/third.log"; exit 1; }
sleep 1
kill -0 "${pids[-1]}" 2>/dev/null || { fail "a start after a crash handed over to nobody"; cat "$work/third.log"; }
second "$work/third.log"

# A program on the socket that never accepts: the start gives up on it within
# a few seconds, says why, and runs on its own.
kill -9 "${pids[@]}" 2>/dev/null
wait 2>/dev/null
rm -f "$socket"
"$squatter" "$socket" >"$work/squatter.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q ready "$work/squatter.log" && break; sleep 0.1; done
started=$(date +%s)
start_first "$work/fourth.log" || { fail "a start with a squatter on the socket did not run"; cat "$work/fourth.log"; }
took=$(($(date +%s) - started))
[ "$took" -le 15 ] || fail "a start with a squatter on the socket took ${took}s"
grep -q "did not take the connection.*starting a window of its own" "$work/fourth.log" ||
  { fail "a start with a squatter on the socket did not say why it runs on its own"; cat "$work/fourth.log"; }
second "$work/fourth.log"

# --hidden: the window is made but not shown; a second start shows it.
kill -9 "${pids[@]}" 2>/dev/null
wait 2>/dev/null
rm -f "$socket"
start_first "$work/hidden.log" --hidden || { fail "a hidden start did not run"; cat "$work/hidden.log"; exit 1; }
for _ in $(seq 100); do grep -q "started with the main window" "$work/hidden.log" && break; sleep 0.1; done
grep -q "started with the main window hidden" "$work/hidden.log" || { fail "--hidden showed the window"; cat "$work/hidden.log"; }
second "$work/hidden.log"
for _ in $(seq 50); do grep -q "the main window is shown" "$work/hidden.log" && break; sleep 0.1; done
grep -q "the main window is shown" "$work/hidden.log" ||
  { fail "a second start did not show the window of a hidden start"; cat "$work/hidden.log"; }

exit $((failures > 0))
