#!/usr/bin/env bash
# A throwaway MariaDB server for running and testing Lirova on one machine.
#
#   eval "$(bash scripts/mariadb.sh start DIR)"
#       Starts a server whose files all live under DIR, listening on a free
#       port of 127.0.0.1, with the feedback database, its table and a user
#       that may only insert into it (random password). Prints export lines
#       for LIROVA_DB_HOST, LIROVA_DB_PORT, LIROVA_DB_USER, LIROVA_DB_PASSWORD,
#       LIROVA_DB_NAME, and for admin work over the Unix socket
#       LIROVA_TEST_DB_SOCKET and LIROVA_TEST_DB_ADMIN_USER. The same values
#       are kept, one NAME=value a line, in DIR/db.env.
#   bash scripts/mariadb.sh stop DIR
#       Stops that server and removes DIR.
# With LIROVA_TEST_DB_TLS naming a folder that holds cert.pem and key.pem,
# the server also offers TLS with that certificate.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
marker=.lirova-mariadb
db_name=book
app_user=lirova

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}

log() { echo "mariadb.sh: $*" >&2; }

# The OS user that the server's admin account is bound to (unix_socket auth).
admin_user() {
  if [ "$(id -u)" -eq 0 ]; then echo root; else id -un; fi
}

admin_sql() {
  local dir=$1
  shift
  mariadb --no-defaults --socket="$dir/sock" -u"$(admin_user)" "$@"
}

port_in_use() {
  if command -v ss >/dev/null 2>&1; then
    ss -Hltn "sport = :$1" 2>/dev/null | grep -q .
  else
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
  fi
}

pick_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    if ! port_in_use "$port"; then
      echo "$port"
      return
    fi
  done
}

server_pid() {
  local dir=$1
  [ -s "$dir/pid" ] && cat "$dir/pid"
}

alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }

stop_server() {
  local dir=$1 pid
  pid=$(server_pid "$dir" || true)
  [ -n "$pid" ] || pid=$(cat "$dir/launcher.pid" 2>/dev/null || true)
  if alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      alive "$pid" || break
      sleep 0.1
    done
    if alive "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
  fi
}

# Starts mariadbd on a free port; prints the port once it answers.
launch() {
  local dir=$1 port pid
  local as_root=()
  [ "$(id -u)" -eq 0 ] && as_root=(--user=root)
  local tls=()
  if [ -n "${LIROVA_TEST_DB_TLS:-}" ]; then
    tls=(--ssl-cert="$LIROVA_TEST_DB_TLS/cert.pem" --ssl-key="$LIROVA_TEST_DB_TLS/key.pem")
  fi
  for _ in 1 2 3 4 5; do
    port=$(pick_port)
    rm -f "$dir/pid"
    setsid mariadbd --no-defaults "${as_root[@]}" "${tls[@]}" --datadir="$dir/data" \
      --port="$port" --bind-address=127.0.0.1 --socket="$dir/sock" \
      --pid-file="$dir/pid" --log-error="$dir/err.log" --skip-name-resolve \
      --skip-log-bin --innodb-buffer-pool-size=32M --innodb-fast-shutdown=2 \
      --innodb-use-native-aio=0 \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
      </dev/null >>"$dir/out.log" 2>&1 &
    pid=$!
    echo "$pid" >"$dir/launcher.pid"
    for _ in $(seq 300); do
      if mariadb-admin --no-defaults --socket="$dir/sock" -u"$(admin_user)" \
        ping >/dev/null 2>&1; then
        echo "$port"
        return 0
      fi
      alive "$pid" || break
      sleep 0.1
    done
    # Most often another process took the port first: try another one.
    stop_server "$dir"
    log "server did not come up on port $port (see $dir/err.log)"
  done
  return 1
}

start() {
  local dir=$1
  if [ -e "$dir/$marker" ]; then
    stop_server "$dir"
    rm -rf "$dir"
  elif [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ]; then
    log "$dir exists and is not a throwaway server's folder"
    exit 1
  fi
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  touch "$dir/$marker"
  chmod 700 "$dir"

  local install_args=(--no-defaults --datadir="$dir/data"
    --auth-root-authentication-method=socket --skip-test-db --skip-name-resolve
    --innodb-use-native-aio=0)
  if [ "$(id -u)" -eq 0 ]; then
    install_args+=(--user=root)
  else
    install_args+=(--auth-root-socket-user="$(id -un)")
  fi
  # A loaded machine now and then fails the bootstrap: try again from scratch.
  # Kernel AIO is off because its event pool is shared by every container on
  # the host, and a busy host makes io_setup fail.
  local try
  for try in 1 2 3; do
    if mariadb-install-db "${install_args[@]}" >"$dir/install.log" 2>&1; then
      break
    fi
    log "mariadb-install-db failed (try $try; $dir/install.log):"
    grep -iE 'error|fail|abort|signal' "$dir/install.log" | head -n 20 >&2 || true
    if [ "$try" -eq 3 ]; then exit 1; fi
    rm -rf "$dir/data"
    sleep "$try"
  done

  local port
  if ! port=$(launch "$dir"); then
    log "could not start mariadbd"
    exit 1
  fi

  local password
  password=$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')
  {
    echo "CREATE DATABASE $db_name CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;"
    echo "USE $db_name;"
    cat "$root/db/schema.sql"
    echo "CREATE USER '$app_user'@'127.0.0.1' IDENTIFIED BY '$password';"
    echo "GRANT INSERT ON $db_name.uqur TO '$app_user'@'127.0.0.1';"
  } | admin_sql "$dir"

  local admin
  admin=$(admin_user)
  cat >"$dir/db.env" <<EOF
LIROVA_DB_HOST=127.0.0.1
LIROVA_DB_PORT=$port
LIROVA_DB_USER=$app_user
LIROVA_DB_PASSWORD=$password
LIROVA_DB_NAME=$db_name
LIROVA_TEST_DB_SOCKET=$dir/sock
LIROVA_TEST_DB_ADMIN_USER=$admin
EOF
  chmod 600 "$dir/db.env"
  while IFS='=' read -r name value; do
    printf 'export %s=%q\n' "$name" "$value"
  done <"$dir/db.env"
}

stop() {
  local dir=$1
  if [ ! -e "$dir" ]; then return 0; fi
  if [ ! -e "$dir/$marker" ]; then
    log "$dir is not a throwaway server's folder; left alone"
    exit 1
  fi
  stop_server "$dir"
  rm -rf "$dir"
}

[ $# -eq 2 ] || usage
case $1 in
  start) start "$2" ;;
  stop) stop "$2" ;;
  *) usage ;;
esac
