#!/usr/bin/env bash
# Prepares the working folder var/run (configuration, folders, services) and
# runs the most complete connector program that is built, in the
# foreground, until Ctrl-C or SIGTERM. When it ends, the private database
# is stopped again if this run started it. RUN_FOLDER puts var/ elsewhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
var=${RUN_FOLDER:-$root/var}
work=$var/run
db_dir=$var/mariadb
port=${LISTENER_PORT:-8010}

mkdir -p "$work"/{download,log,cache,temp}

# The database is stopped at the end only when it was not running before.
db_started=false
if ! { [ -f "$db_dir/pid" ] && kill -0 "$(cat "$db_dir/pid")" 2>/dev/null; }; then
  db_started=true
fi
finish() {
  if $db_started; then
    bash "$root/scripts/mariadb.sh" stop "$db_dir" >/dev/null
    echo "run: stopped the private database it started ($db_dir)"
  else
    echo "run: the private database was running before and is left running" \
         "(scripts/mariadb.sh stop $db_dir stops it)"
  fi
}
trap finish EXIT
bash "$root/scripts/mariadb.sh" start "$db_dir"
db_ip="tcp://127.0.0.1:$(cat "$db_dir/port")"

if [ ! -f "$work/configuration.xml" ]; then
  tab=$'\t'
  # It will hold passwords: only its owner reads it.
  (umask 077; cat > "$work/configuration.xml") <<XML
<?xml version="1.0" encoding="UTF-8"?>
<ticket>
${tab}<DB>
${tab}${tab}<IP type="string">$db_ip</IP>
${tab}</DB>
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
# The private database's address, also when the file was written earlier.
if grep -q '<IP type="string">tcp://127\.0\.0\.1:[0-9]*</IP>' "$work/configuration.xml"; then
  sed -i "s|<IP type=\"string\">tcp://127\.0\.0\.1:[0-9]*</IP>|<IP type=\"string\">$db_ip</IP>|" "$work/configuration.xml"
elif ! grep -q '<DB>' "$work/configuration.xml"; then
  sed -i "s|</ticket>|\t<DB>\n\t\t<IP type=\"string\">$db_ip</IP>\n\t</DB>\n</ticket>|" "$work/configuration.xml"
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
for program in jdfsvc jmftesthost; do
  if [ -x "$build/bin/$program" ]; then
    echo "run: starting $program in $work (port $port); Ctrl-C stops it"
    # Started in the background so that Ctrl-C and SIGTERM reach this
    # script, which hands them on and waits for the program to end.
    "$build/bin/$program" &
    child=$!
    trap 'kill -TERM "$child" 2>/dev/null || true' INT TERM
    status=0
    while :; do
      wait "$child" && status=0 || status=$?
      kill -0 "$child" 2>/dev/null || break
    done
    echo "run: $program ended (status $status)"
    exit "$status"
  fi
done
echo "run: prepared $work; no connector program is built yet, so nothing was started"
