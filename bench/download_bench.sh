#!/usr/bin/env bash
# Download engine against curl's command line: the same 200 MB file from a
# local server, fetched in turns. Reports the median wall time, throughput
# and peak RSS of each, and the engine's throughput as a share of curl's.
#
#   bash bench/download_bench.sh            (RUNS=7 SIZE_MB=200 to change)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-7}
size_mb=${SIZE_MB:-200}
build=build/dl-release

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIROVA_BUILD_GUI=OFF -DLIROVA_BUILD_TESTS=OFF \
  -DLIROVA_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target download_bench -j2 >/dev/null
helper="$build/bench/download_bench"

work=$(mktemp -d /tmp/lirova-download-bench.XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$work/big.bin"
"$helper" serve "$work/big.bin" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
url="http://127.0.0.1:$(cat "$work/port")/file"

# One run: wall seconds and peak RSS in KiB, appended to $work/<name>.
run() {
  local name=$1; shift
  local out="$work/out.bin"
  rm -f "$out"
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/rss" "$@" "$out"
  local end=$EPOCHREALTIME
  cmp -s "$out" "$work/big.bin" || { echo "$name: the saved file differs" >&2; exit 1; }
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}') $(cat "$work/rss")" >>"$work/$name"
}

run curl curl -s "$url" -o  # warm the page cache and the server
: >"$work/curl"
for i in $(seq "$runs"); do
  # Alternate who goes first so neither always meets a cooler cache.
  if [ $((i % 2)) -eq 0 ]; then
    run curl curl -s "$url" -o
    run engine "$helper" fetch "$url"
  else
    run engine "$helper" fetch "$url"
    run curl curl -s "$url" -o
  fi
done

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
report() {
  local name=$1
  local seconds rss
  seconds=$(cut -d' ' -f1 "$work/$name" | median)
  rss=$(cut -d' ' -f2 "$work/$name" | sort -n | tail -1)
  awk -v n="$name" -v s="$seconds" -v mb="$size_mb" -v rss="$rss" \
    'BEGIN {printf "%-7s median %.3f s  %7.1f MB/s  peak RSS %6.1f MiB\n", n, s, mb / s, rss / 1024}'
  echo "$seconds" >"$work/$name.median"
}

echo "$size_mb MB from 127.0.0.1, $runs runs each, in turns"
report curl
report engine
awk -v c="$(cat "$work/curl.median")" -v e="$(cat "$work/engine.median")" \
  'BEGIN {printf "engine throughput / curl throughput: %.2f\n", c / e}'
