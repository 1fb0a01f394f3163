#!/usr/bin/env bash
# The program's command line, run as a user would: lirova VERSION
set -uo pipefail
app=$1
version=$2
failures=0

# expect <exit code> <text on stdout or empty> <text on stderr or empty> -- args...
expect() {
  local code=$1 out=$2 err=$3
  shift 4
  local got_out got_err got_code
  got_out=$(QT_QPA_PLATFORM=none "$app" "$@" 2>/tmp/lirova-cli-err.$$)
  got_code=$?
  got_err=$(cat /tmp/lirova-cli-err.$$)
  rm -f /tmp/lirova-cli-err.$$
  if [ "$got_code" != "$code" ] || [[ $got_out != *"$out"* ]] || [[ $got_err != *"$err"* ]] ||
    { [ -z "$out" ] && [ -n "$got_out" ]; } || { [ -z "$err" ] && [ -n "$got_err" ]; }; then
    echo "FAIL: lirova $*: exit $got_code (want $code)"
    echo "  stdout: $got_out"
    echo "  stderr: $got_err"
    failures=$((failures + 1))
  fi
}

expect 0 "Lirova $version" "" -- --version
expect 0 "用法：lirova" "" -- --help
expect 2 "" "无法识别的参数“--bogus”" -- --bogus
expect 2 "" "用法：lirova" -- song
expect 2 "" "无法识别的参数“-platform”" -- -platform offscreen
expect 2 "" "只能给出一个选项" -- --help --version
expect 2 "" "无法识别的参数“”" -- ""
expect 2 "" "只能给出一个选项" -- --hidden --hidden
expect 2 "" "只能给出一个选项" -- --hidden --version

[ "$(QT_QPA_PLATFORM=none "$app" --version)" = "Lirova $version" ] || { echo "FAIL: --version prints more than one line"; failures=$((failures + 1)); }
exit $((failures > 0))
