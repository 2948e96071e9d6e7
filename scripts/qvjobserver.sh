#!/usr/bin/env bash
# The printer job server's test double (qvjobserverd), owned by one folder:
#   scripts/qvjobserver.sh start DIR [PROGRAM NAMES_DIR [OPTION...]]
#       start the double with the naming service started in NAMES_DIR
#       (scripts/omninames.sh) and wait until it has bound its names;
#       PROGRAM, NAMES_DIR and the options are kept in DIR, so a later
#       "start DIR" starts the same double again
#   scripts/qvjobserver.sh stop DIR
#       stop the double started in DIR
# DIR/pid holds the double's pid, DIR/log its output. The double listens
# on 127.0.0.1 only.
set -euo pipefail
. "$(dirname "$0")/service-lib.sh"
action=${1:-}
dir=${2:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
  echo "usage: $0 start DIR [PROGRAM NAMES_DIR [OPTION...]] | stop DIR" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
pidfile=$dir/pid

running() {
  pid_file_running "$pidfile" qvjobserverd
}

stop_double() {
  stop_pid_file "$pidfile" qvjobserverd
}

start_double() {
  if [ $# -ge 2 ]; then
    printf '%s\n' "$@" >"$dir/command"
  fi
  if [ ! -f "$dir/command" ]; then
    echo "qvjobserver: no program given for $dir" >&2
    exit 2
  fi
  mapfile -t command <"$dir/command"
  local program=${command[0]}
  local names=${command[1]}
  local options=("${command[@]:2}")
  if running; then
    echo "qvjobserver: already running in $dir"
    return 0
  fi
  local port
  port=$(cat "$names/port")
  OMNIORB_CONFIG=$names/omniORB.cfg "$program" --names-port "$port" "${options[@]}" >"$dir/log" 2>&1 &
  echo $! >"$pidfile"
  if ! await_ready "$pidfile" "$dir/log" grep -qx ready "$dir/log"; then
    echo "qvjobserver: double in $dir did not start" >&2
    stop_double
    exit 1
  fi
  echo "qvjobserver: running in $dir"
}

case "$action" in
  start) shift 2; start_double "$@" ;;
  stop) stop_double; echo "qvjobserver: stopped in $dir" ;;
  *) echo "usage: $0 start DIR [PROGRAM NAMES_DIR [OPTION...]] | stop DIR" >&2; exit 2 ;;
esac
