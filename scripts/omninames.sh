#!/usr/bin/env bash
# A private omniNames (CORBA naming service) owned by one folder:
#   scripts/omninames.sh fresh DIR   start with new, empty data on a free
#                                    127.0.0.1 port (no binding of an
#                                    earlier run survives)
#   scripts/omninames.sh start DIR   start again with the data and port of
#                                    the last run in DIR (fresh when none)
#   scripts/omninames.sh wipe DIR    start again with new, empty data on the
#                                    port of the last run, as a naming
#                                    service that lost its data
#   scripts/omninames.sh stop DIR    stop the server started in DIR
# DIR/port holds the port, DIR/pid the server's pid, DIR/data its data,
# DIR/omniORB.cfg an empty omniORB configuration for its clients
# (OMNIORB_CONFIG), DIR/log its output. It listens on 127.0.0.1 only;
# clients use -ORBInitRef NameService=corbaname::127.0.0.1:PORT.
set -euo pipefail
. "$(dirname "$0")/service-lib.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
action=${1:-}
dir=${2:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
  echo "usage: $0 fresh|start|wipe|stop DIR" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data=$dir/data
pidfile=$dir/pid
config=$dir/omniORB.cfg
: >"$config"
export OMNIORB_CONFIG=$config

running() {
  pid_file_running "$pidfile" omniNames
}

answers() {
  nameclt -ORBInitRef "NameService=corbaname::127.0.0.1:$1" list >/dev/null 2>&1
}

stop_server() {
  stop_pid_file "$pidfile" omniNames
}

# start_server new|wipe|keep
start_server() {
  if running; then
    echo "omninames: already running in $dir on port $(cat "$dir/port")"
    return 0
  fi
  local fresh=no
  if [ "$1" != keep ] || [ ! -f "$data/omninames.dat" ]; then
    # Only the files omniNames writes there: DIR is the caller's.
    rm -f "$data/omninames.dat" "$data/omninames.bak" "$data/omninames.log"
    if [ "$1" != wipe ]; then
      rm -f "$dir/port"
    fi
    fresh=yes
  fi
  mkdir -p "$data"
  local port
  port=$(/usr/bin/python3 "$root/scripts/free-port.py" "$(cat "$dir/port" 2>/dev/null || true)")
  echo "$port" >"$dir/port"
  # The endpoint keeps the server on 127.0.0.1; -start only names the port
  # of new data.
  local args=(-nohostname -datadir "$data" -ORBendPoint "giop:tcp:127.0.0.1:$port")
  if [ "$fresh" = yes ]; then
    args=(-start "$port" -always "${args[@]}")
  fi
  omniNames "${args[@]}" >"$dir/log" 2>&1 &
  echo $! >"$pidfile"
  if ! await_ready "$pidfile" "$dir/log" answers "$port"; then
    echo "omninames: server in $dir did not start" >&2
    stop_server
    exit 1
  fi
  echo "omninames: running in $dir on port $port"
}

case "$action" in
  fresh) stop_server; start_server new ;;
  start) start_server keep ;;
  wipe) stop_server; start_server wipe ;;
  stop) stop_server; echo "omninames: stopped in $dir" ;;
  *) echo "usage: $0 fresh|start|wipe|stop DIR" >&2; exit 2 ;;
esac
