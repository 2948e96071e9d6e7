#!/usr/bin/env bash
# Prepares the working folder var/run (configuration, folders, services) and
# runs the most complete connector program that is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$root/var/run
port=${LISTENER_PORT:-8010}

mkdir -p "$work"/{download,log,cache,temp}
bash "$root/scripts/mariadb.sh" start "$root/var/mariadb"
db_ip="tcp://127.0.0.1:$(cat "$root/var/mariadb/port")"
if [ ! -f "$work/configuration.xml" ]; then
  tab=$'\t'
  cat > "$work/configuration.xml" <<XML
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

cd "$work"
for program in jdfsvc jmftesthost; do
  if [ -x "$build/bin/$program" ]; then
    echo "run: starting $program in $work (port $port)"
    exec "$build/bin/$program"
  fi
done
echo "run: prepared $work; no connector program is built yet, so nothing was started"
