#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each for SECONDS seconds,
# starting from a fresh copy of its seed corpus so that the repository stays
# clean. Crashing inputs land in build/fuzz/artifacts/.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     (default 60 seconds, every target)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_json_document fuzz_url fuzz_cookies fuzz_text_encoding fuzz_settings_reader fuzz_search_answer
    fuzz_state_file fuzz_single_instance_message fuzz_lrc fuzz_download_name fuzz_name_template fuzz_huge_answer
    fuzz_m3u8_list fuzz_json_list)
fi

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DLIROVA_BUILD_FUZZERS=ON -DLIROVA_BUILD_GUI=OFF \
  -DLIROVA_BUILD_TESTS=OFF -DLIROVA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target lirova_fuzzers -j"$(nproc)"

work=$(mktemp -d "${TMPDIR:-/tmp}/lirova-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
summary=()
for target in "${targets[@]}"; do
  seeds=fuzz/corpus/${target#fuzz_}
  corpus=$work/$target
  mkdir -p "$corpus"
  if [ -d "$seeds" ]; then cp -r "$seeds"/. "$corpus"/; fi
  log=$work/$target.log
  echo "== $target: ${seconds}s"
  status=0
  "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" >"$log" 2>&1 || status=$?
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    tail -n 60 "$log"
  fi
  summary+=("$(printf '%-22s %10s runs %8s exec/s  cov %6s  ft %6s  %s' "$target" "${runs:--}" "${speed:--}" \
    "${cov:--}" "${ft:--}" "$([ "$status" -eq 0 ] && echo ok || echo FAILED)")")
done

echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/artifacts/)"
  exit 1
fi
