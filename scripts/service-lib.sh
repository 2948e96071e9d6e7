# Shell functions of the service scripts (sourced, not run).

# True while the process runs; one that ended but is not reaped yet counts
# as ended.
pid_alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# True when PIDFILE names a running process whose command is COMM.
pid_file_running() {
  local pidfile=$1 comm=$2 pid
  [ -f "$pidfile" ] || return 1
  pid=$(cat "$pidfile")
  [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$comm" ] && pid_alive "$pid"
}

# Stops the process PIDFILE names when it is a running COMM (SIGTERM, then
# SIGKILL after 10 seconds) and removes PIDFILE.
stop_pid_file() {
  local pidfile=$1 comm=$2 pid
  if pid_file_running "$pidfile" "$comm"; then
    pid=$(cat "$pidfile")
    kill "$pid"
    for _ in $(seq 1 200); do
      pid_alive "$pid" || break
      sleep 0.05
    done
    if pid_alive "$pid"; then
      kill -9 "$pid"
    fi
  fi
  rm -f "$pidfile"
}

# Waits up to 10 seconds until CHECK (a command and its arguments)
# succeeds for the process PIDFILE names, started in the background with
# its output in LOG. False, with the reason on standard error, when the
# process ended first or the time ran out.
await_ready() {
  local pidfile=$1 log=$2
  shift 2
  for _ in $(seq 1 200); do
    "$@" && return 0
    if ! pid_alive "$(cat "$pidfile")"; then
      echo "ended while starting:" >&2
      tail -n 20 "$log" >&2
      return 1
    fi
    sleep 0.05
  done
  echo "not ready after 10 seconds" >&2
  return 1
}
