#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lirova against a local sample
# aggregator and a throwaway MariaDB server for the feedback window. Both stop,
# and their files go, when Lirova exits.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIROVA_BUILD_TESTS=OFF -DLIROVA_BUILD_BENCHMARKS=OFF -DLIROVA_BUILD_SAMPLE_AGGREGATOR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

app=$build/bin/lirova
aggregator=$build/tools/lirova-sample-aggregator
if [ ! -x "$app" ]; then
  echo "Built the libraries and the sample aggregator; the application ($app) is not there yet."
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/lirova-run.XXXXXX")
aggregator_pid=""
db_dir=""

# shellcheck disable=SC2317  # called through the trap
cleanup() {
  set +e
  if [ -n "$aggregator_pid" ]; then
    kill "$aggregator_pid" 2>/dev/null
    wait "$aggregator_pid" 2>/dev/null
  fi
  if [ -n "$db_dir" ]; then bash scripts/mariadb.sh stop "$db_dir"; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Settings come only from this script: drop any the caller's shell carries.
for key in API_URL API_HOST API_ORIGIN API_REFERER GROUP_JOIN_URL CONTACT_NUMBER \
  DB_HOST DB_PORT DB_USER DB_PASSWORD DB_NAME; do
  unset "LIROVA_$key"
done

# The sample aggregator picks a free port and names it on its first line.
"$aggregator" --port 0 >"$work/aggregator.out" 2>"$work/aggregator.log" &
aggregator_pid=$!
port=""
for _ in $(seq 100); do
  line=$(head -n 1 "$work/aggregator.out" 2>/dev/null || true)
  if [[ $line =~ ^port\ ([0-9]+)$ ]]; then
    port=${BASH_REMATCH[1]}
    break
  fi
  kill -0 "$aggregator_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "The sample aggregator did not start:" >&2
  cat "$work/aggregator.log" >&2
  exit 1
fi

# A private MariaDB server; it exports LIROVA_DB_HOST, _PORT, _USER, _PASSWORD
# and _NAME for a user that may only insert feedback.
db_dir=$work/mariadb
if db_env=$(bash scripts/mariadb.sh start "$db_dir"); then
  eval "$db_env"
else
  echo "The throwaway MariaDB server did not start; the feedback window will not connect." >&2
fi

settings=$work/settings.ini
(
  umask 077
  cat >"$settings" <<EOF
[lirova]
api_url = http://127.0.0.1:$port
api_host = 127.0.0.1:$port
api_origin = http://127.0.0.1:$port
api_referer = 127.0.0.1:$port
group_join_url = https://example.invalid/lirova-group
contact_number = 10000000
EOF
)
export LIROVA_SETTINGS=$settings

launcher=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running Lirova on a virtual X display; stop it with Ctrl-C."
  launcher=(xvfb-run -a)
fi

echo "Sample aggregator: http://127.0.0.1:$port (log: $work/aggregator.log)"
echo "Feedback database: ${LIROVA_DB_HOST:-none}:${LIROVA_DB_PORT:-}"
status=0
"${launcher[@]}" "$app" || status=$?
exit "$status"
