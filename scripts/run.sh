#!/usr/bin/env bash
# Prepares the working folder var/run (configuration, folders, services) and
# runs the connector, jdfsvc, in the foreground until Ctrl-C or SIGTERM.
# Beside the private database it starts a private naming service and the
# simulated printer (the job server's double, printing every job it
# imports), unless --no-simulated-printer is given for a real job server. When it ends, it
# stops the services this run started and says so; those that ran before
# are left running. RUN_FOLDER puts var/ elsewhere, at any depth: the
# database's socket lies in a short folder of its own (scripts/mariadb.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/service-lib.sh"
build=${BUILD_DIR:-$root/build}
var=${RUN_FOLDER:-$root/var}
work=$var/run
port=${LISTENER_PORT:-8010}

simulated_printer=true
for argument in "$@"; do
  case "$argument" in
    --no-simulated-printer) simulated_printer=false ;;
    *) echo "usage: $0 [--no-simulated-printer]" >&2; exit 2 ;;
  esac
done

jdfsvc=$build/bin/jdfsvc
if [ ! -x "$jdfsvc" ]; then
  echo "run: $jdfsvc is not built (scripts/build.sh builds it)" >&2
  exit 1
fi
mkdir -p "$work"/{download,log,cache,temp}

# "label|script|folder" of the services this run started (stopped at the
# end, last first) and of those that ran before (left running).
started=()
kept=()
finish() {
  local i label script dir
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    IFS='|' read -r label script dir <<<"${started[i]}"
    bash "$root/scripts/$script" stop "$dir" >/dev/null
    echo "run: stopped the $label it started ($dir)"
  done
  for i in "${!kept[@]}"; do
    IFS='|' read -r label script dir <<<"${kept[i]}"
    echo "run: the $label was running before and is left running (scripts/$script stop $dir stops it)"
  done
}
trap finish EXIT

# use_service LABEL SCRIPT FOLDER PROGRAM ACTION [ARGUMENT...]: runs
# "SCRIPT ACTION FOLDER ARGUMENT..." unless PROGRAM runs from FOLDER already.
use_service() {
  local label=$1 script=$2 dir=$3 program=$4 action=$5
  shift 5
  if pid_file_running "$dir/pid" "$program"; then
    kept+=("$label|$script|$dir")
  else
    started+=("$label|$script|$dir")
    bash "$root/scripts/$script" "$action" "$dir" "$@"
  fi
}

db_dir=$var/mariadb
use_service "private database" mariadb.sh "$db_dir" mariadbd start
names_dir=$var/omninames
printer_dir=$var/qvjobserver
if $simulated_printer; then
  use_service "private naming service" omninames.sh "$names_dir" omniNames start
  if [ -x "$build/bin/qvjobserverd" ]; then
    use_service "simulated printer" qvjobserver.sh "$printer_dir" qvjobserverd start \
      "$build/bin/qvjobserverd" "$names_dir" --auto-print
  else
    echo "run: the simulated printer ($build/bin/qvjobserverd) is not built; no printer answers"
  fi
fi

if [ ! -f "$work/configuration.xml" ]; then
  tab=$'\t'
  # It will hold passwords: only its owner reads it.
  (umask 077; cat > "$work/configuration.xml") <<XML
<?xml version="1.0" encoding="UTF-8"?>
<ticket>
${tab}<DownloadPath>
${tab}${tab}<Path type="string">$work/download</Path>
${tab}</DownloadPath>
${tab}<Listener>
${tab}${tab}<FileCacheFolder type="string">$work/cache</FileCacheFolder>
${tab}${tab}<Port type="int">$port</Port>
${tab}${tab}<SleepTimeBetweenReads type="int">0</SleepTimeBetweenReads>
${tab}</Listener>
${tab}<Log>
${tab}${tab}<Level type="int">3</Level>
${tab}</Log>
${tab}<LogPath>
${tab}${tab}<Path type="string">$work/log</Path>
${tab}</LogPath>
${tab}<Temp>
${tab}${tab}<Path type="string">$work/temp</Path>
${tab}</Temp>
</ticket>
XML
  echo "run: wrote $work/configuration.xml"
fi
# keep_private_address SECTION KEY PATTERN VALUE: SECTION/KEY becomes VALUE
# when it is missing or names a private service of an earlier run (matches
# PATTERN); a value of the user's own stays.
keep_private_address() {
  local section=$1 key=$2 pattern=$3 value=$4 file=$work/configuration.xml
  local element="<$key type=\"string\">"
  if grep -q "$element$pattern</$key>" "$file"; then
    sed -i "s|$element$pattern</$key>|$element$value</$key>|" "$file"
  elif ! grep -q "<$section>" "$file"; then
    sed -i "s|</ticket>|\t<$section>\n\t\t$element$value</$key>\n\t</$section>\n</ticket>|" "$file"
  elif ! grep -q "<$key " "$file"; then
    sed -i "s|<$section>|<$section>\n\t\t$element$value</$key>|" "$file"
  fi
}
keep_private_address DB IP 'tcp://127\.0\.0\.1:[0-9]*' "tcp://127.0.0.1:$(cat "$db_dir/port")"
if $simulated_printer; then
  keep_private_address Corba NameService 'corbaname::127\.0\.0\.1:[0-9]*' \
    "corbaname::127.0.0.1:$(cat "$names_dir/port")"
else
  echo "run: no simulated printer; the job server is looked up through the naming service of" \
       "\"Corba/NameService\" in $work/configuration.xml"
fi

# The processing steps, loaded from the working folder: links to the built
# plug-ins, and a step list naming them when there is none yet.
steps=(libintentmap.so libgroupmapper.so libproofinghandler.so librunlistchecker.so)
for step in "${steps[@]}"; do
  if [ -f "$build/bin/$step" ]; then ln -sfn "$build/bin/$step" "$work/$step"; fi
done
if [ ! -f "$work/jdfproc.xml" ]; then
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<JDFProcessors>'
    for step in "${steps[@]}"; do echo "  <Module Name=\"$step\"/>"; done
    echo '</JDFProcessors>'
  } > "$work/jdfproc.xml"
  echo "run: wrote $work/jdfproc.xml"
fi

cd "$work"
echo "run: starting jdfsvc in $work (port $port); Ctrl-C stops it"
# Started in the background so that Ctrl-C and SIGTERM reach this script,
# which hands them on and waits for jdfsvc to end.
"$jdfsvc" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null || true' INT TERM
status=0
while :; do
  wait "$child" && status=0 || status=$?
  kill -0 "$child" 2>/dev/null || break
done
echo "run: jdfsvc ended (status $status)"
exit "$status"
