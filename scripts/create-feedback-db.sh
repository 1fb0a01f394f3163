#!/usr/bin/env bash
# Creates the feedback database, its table and a user that may only insert
# into that table, on a MariaDB or MySQL server you name.
#
#   bash scripts/create-feedback-db.sh --host HOST --port PORT --admin-user USER \
#       [--database book] [--user lirova] [--user-host %]
#
# Passwords never go on a command line: the admin password is read from
# LIROVA_DB_ADMIN_PASSWORD and the new user's from LIROVA_DB_PASSWORD; either
# one missing is asked for at the terminal. The admin password reaches the
# mariadb client through a temporary option file of mode 0600, the new user's
# through the client's standard input.
set -euo pipefail

# Installed, the schema lies beside this script; in the repository, in db/.
here=$(cd "$(dirname "$0")" && pwd)
schema=$here/schema.sql
[ -f "$schema" ] || schema=$here/../db/schema.sql
host=""
port=3306
admin_user=""
database=book
user=lirova
user_host=%

usage() {
  sed -n '5,6p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

die() {
  echo "create-feedback-db.sh: $*" >&2
  exit 1
}

while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case $1 in
    --host) host=$2 ;;
    --port) port=$2 ;;
    --admin-user) admin_user=$2 ;;
    --database) database=$2 ;;
    --user) user=$2 ;;
    --user-host) user_host=$2 ;;
    *) usage ;;
  esac
  shift 2
done
if [ -z "$host" ] || [ -z "$admin_user" ]; then usage; fi

# Names go into SQL as identifiers and account names, so only plain ones pass.
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  die "bad port: $port"
fi
[[ $host =~ ^[A-Za-z0-9._:-]{1,255}$ ]] || die "bad host: $host"
[[ $database =~ ^[A-Za-z0-9_]{1,64}$ ]] || die "database name may hold only A-Z a-z 0-9 _"
[[ $user =~ ^[A-Za-z0-9_]{1,80}$ ]] || die "user name may hold only A-Z a-z 0-9 _"
[[ $user_host =~ ^[A-Za-z0-9._%:-]{1,255}$ ]] || die "bad user host: $user_host"

ask_password() {
  local prompt=$1 answer
  [ -t 0 ] || die "$prompt: not set in the environment and no terminal to ask"
  read -r -s -p "$prompt: " answer
  echo >&2
  printf '%s' "$answer"
}

admin_password=${LIROVA_DB_ADMIN_PASSWORD-}
if [ -z "${LIROVA_DB_ADMIN_PASSWORD+set}" ]; then
  admin_password=$(ask_password "Password of $admin_user on $host")
fi
user_password=${LIROVA_DB_PASSWORD-}
if [ -z "$user_password" ]; then
  user_password=$(ask_password "Password for the new user $user")
  [ -n "$user_password" ] || die "the new user needs a password"
fi

# A string literal of SQL: backslashes and single quotes escaped.
sql_string() {
  local s=${1//\\/\\\\}
  s=${s//\'/\\\'}
  printf "'%s'" "$s"
}

# Option-file values: double-quoted, with backslash and quote escaped.
option_value() {
  local s=${1//\\/\\\\}
  s=${s//\"/\\\"}
  printf '"%s"' "$s"
}

umask 077
options=$(mktemp)
trap 'rm -f "$options"' EXIT
{
  echo "[client]"
  echo "host=$host"
  echo "port=$port"
  echo "user=$(option_value "$admin_user")"
  echo "password=$(option_value "$admin_password")"
  echo "protocol=TCP"
} >"$options"

account="$(sql_string "$user")@$(sql_string "$user_host")"
{
  echo "CREATE DATABASE IF NOT EXISTS \`$database\` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;"
  echo "USE \`$database\`;"
  cat "$schema"
  echo "CREATE USER IF NOT EXISTS $account;"
  echo "ALTER USER $account IDENTIFIED BY $(sql_string "$user_password");"
  echo "GRANT INSERT ON \`$database\`.\`uqur\` TO $account;"
} | mariadb --defaults-extra-file="$options" --batch

echo "Created $database.uqur; $user@$user_host may insert into it." >&2
