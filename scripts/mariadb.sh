#!/usr/bin/env bash
# A private MariaDB server for the job database, owned by one folder:
#   scripts/mariadb.sh start DIR   make DIR (first time), start the server on
#                                  127.0.0.1 with a free port (the port of an
#                                  earlier start when still free), load the
#                                  schema and create the connector's account
#   scripts/mariadb.sh fresh DIR   the same with new, empty data
#   scripts/mariadb.sh stop DIR    stop the server started in DIR
# DIR/port holds the port, DIR/pid the server's pid. The server's socket
# lies in a folder of its own under the system's temporary folder (made at
# start, removed at stop), since a socket's path may not pass 107 bytes
# whatever DIR's depth; DIR/socket is a link to it, and clients connect to
# the path the link names (readlink DIR/socket), not to the link.
# JOBSTORE_DB_USER and JOBSTORE_DB_PASSWORD name the connector's account
# (default quzbe47/quzbe47, the defaults of "DB/User" and "DB/Password").
# MARIADB_BUFFER_POOL sizes the server's cache of table pages (default 256M,
# room for a job table of a few hundred thousand entries; the tests use 32M).
# The server's root account is reached only through DIR/socket by the
# system user who started it (DIR is 0700); over TCP only the connector's
# account gets in.
set -euo pipefail
. "$(dirname "$0")/service-lib.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
action=${1:-}
dir=${2:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|fresh|stop DIR" >&2
  exit 2
fi
mkdir -p "$dir"
chmod 700 "$dir"
dir=$(cd "$dir" && pwd)
data=$dir/data
socket_link=$dir/socket
pidfile=$dir/pid
buffer_pool=${MARIADB_BUFFER_POOL:-256M}
if ! [[ $buffer_pool =~ ^[0-9]+[KMG]?$ ]]; then
  echo "mariadb: MARIADB_BUFFER_POOL must be a size such as 256M, not '$buffer_pool'" >&2
  exit 2
fi
user=${JOBSTORE_DB_USER:-quzbe47}
password=${JOBSTORE_DB_PASSWORD:-quzbe47}
# Quotes doubled for the SQL texts below.
user=${user//\'/\'\'}
password=${password//\'/\'\'}

# A server killed but not reaped yet has ended.
running() {
  [ -f "$pidfile" ] && pid_alive "$(cat "$pidfile")"
}

free_port() {
  /usr/bin/python3 "$root/scripts/free-port.py" "$@"
}

# The server's administrator: the system user, through the socket only.
admin=$(id -un)

client() {
  mariadb --no-defaults --socket="$(readlink "$socket_link")" -u"$admin" "$@"
}

# The folder of the socket DIR/socket links to, when one of this script's
# made it: named as below, owned by this user, no link itself.
socket_folder() {
  local folder
  folder=$(dirname "$(readlink "$socket_link" 2>/dev/null || echo /)")
  if [[ $(basename "$folder") =~ ^mariadb-socket\.[A-Za-z0-9]{8}$ ]] && [ -d "$folder" ] &&
    [ ! -L "$folder" ] && [ -O "$folder" ]; then
    echo "$folder"
  fi
}

# Removes the socket's folder and DIR/socket (the server has ended).
remove_socket_folder() {
  local folder
  folder=$(socket_folder)
  if [ -n "$folder" ]; then
    rm -f "$folder/socket" "$folder/socket.lock"
    rmdir "$folder" || echo "mariadb: $folder is left: it holds more than the socket" >&2
  fi
  # Also the socket itself that an earlier version kept in DIR.
  if [ -L "$socket_link" ] || [ -S "$socket_link" ]; then
    rm -f "$socket_link"
  fi
}

# A new folder for the socket, under TMPDIR unless that is too deep itself.
make_socket_folder() {
  local base=${TMPDIR:-/tmp}
  if [ ${#base} -gt 64 ] || [ ! -d "$base" ]; then
    base=/tmp
  fi
  local folder
  folder=$(mktemp -d "$base/mariadb-socket.XXXXXXXX")
  ln -s "$folder/socket" "$socket_link"
}

# Leaves no administrator or anonymous account that a password, or none,
# opens over TCP; a data folder made before this rule is mended at start.
lock_admin_accounts() {
  local name=${admin//\'/\'\'}
  local account
  client --batch --skip-column-names -e \
    "SELECT CONCAT(QUOTE(User), '@', QUOTE(Host)) FROM mysql.user
     WHERE User IN ('root', '', '$name') AND NOT (User IN ('root', '$name') AND Host = 'localhost')" |
    while read -r account; do
      client -e "DROP USER $account;"
    done
  client -e "ALTER USER 'root'@'localhost' IDENTIFIED VIA unix_socket;"
}

stop_server() {
  if running; then
    local pid
    pid=$(cat "$pidfile")
    kill "$pid"
    for _ in $(seq 1 300); do
      pid_alive "$pid" || break
      sleep 0.1
    done
    if pid_alive "$pid"; then
      kill -9 "$pid"
    fi
  fi
  rm -f "$pidfile"
  remove_socket_folder
}

start_server() {
  if running; then
    echo "mariadb: already running in $dir on port $(cat "$dir/port")"
    return 0
  fi
  # A temporary folder of its own: a starting server removes what looks
  # like leftover temporary tables in its folder, also another server's.
  mkdir -p "$dir/tmp"
  if [ ! -d "$data/mysql" ]; then
    rm -rf "$data"
    mariadb-install-db --no-defaults --datadir="$data" --user="$admin" --tmpdir="$dir/tmp" \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 ||
      { cat "$dir/install.log" >&2; exit 1; }
  fi
  # One left by a server that did not stop in order.
  remove_socket_folder
  make_socket_folder
  local port
  port=$(free_port "$(cat "$dir/port" 2>/dev/null || true)")
  echo "$port" >"$dir/port"
  mariadbd --no-defaults --user="$admin" --datadir="$data" --tmpdir="$dir/tmp" \
    --bind-address=127.0.0.1 --port="$port" --socket="$(readlink "$socket_link")" \
    --pid-file="$dir/mariadbd.pid" --log-error="$dir/error.log" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_bin \
    --skip-name-resolve --innodb-buffer-pool-size="$buffer_pool" \
    --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0 \
    >/dev/null 2>&1 &
  echo $! >"$pidfile"
  # Up to two minutes: a loaded machine makes a first start slow.
  for _ in $(seq 1 1200); do
    if client -e 'SELECT 1' >/dev/null 2>&1; then
      break
    fi
    if ! running; then
      echo "mariadb: server ended while starting:" >&2
      tail -n 20 "$dir/error.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  client -e 'SELECT 1' >/dev/null || { echo "mariadb: server does not answer" >&2; stop_server; exit 1; }
  lock_admin_accounts
  # Both are idempotent: tables and the account that exist stay as they are.
  client <"$root/jobstore/schema.sql"
  for host in 127.0.0.1 localhost; do
    client -e "CREATE USER IF NOT EXISTS '$user'@'$host' IDENTIFIED BY '$password';
               GRANT ALL PRIVILEGES ON jdfdb.* TO '$user'@'$host';"
  done
  echo "mariadb: running in $dir on port $port"
}

case "$action" in
  start) start_server ;;
  fresh) stop_server; rm -rf "$data"; start_server ;;
  stop) stop_server; echo "mariadb: stopped in $dir" ;;
  *) echo "usage: $0 start|fresh|stop DIR" >&2; exit 2 ;;
esac
