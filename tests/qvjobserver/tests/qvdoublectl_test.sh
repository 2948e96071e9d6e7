#!/usr/bin/env bash
# qvdoublectl against the fixture's double, and a second double started
# with --auto-print. Both only on 127.0.0.1.
#   qvdoublectl_test.sh QVDOUBLECTL QVJOBSERVERD BASE_FOLDER
set -euo pipefail
ctl_program=$1
double_program=$2
base=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/scripts/service-lib.sh"
port=$(cat "$QVORB_NAMES_DIR/port")
ctl=("$ctl_program" --names-port "$port")
names=(-ORBInitRef "NameService=corbaname::127.0.0.1:$port")

mkdir -p "$base"
work=$(mktemp -d "$base/run.XXXXXX")
auto=$work/auto-double
cleanup() {
  bash "$root/scripts/qvjobserver.sh" stop "$auto" >/dev/null 2>&1 || true
  case "$work" in
    "$base"/run.*) rm -rf -- "$work" ;;
  esac
}
trap cleanup EXIT

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

# True when every address of the object's IOR is 127.0.0.1.
ior_on_loopback() {
  local ior
  ior=$(nameclt "${names[@]}" resolve "QvWare.my_context/$1.Object")
  local addresses
  addresses=$(catior "$ior" | awk '/IIOP [0-9.]+ / {print $4} /TAG_ALTERNATE_IIOP_ADDRESS/ {print $2}')
  [ -n "$addresses" ] && [ -z "$(grep -vx 127.0.0.1 <<<"$addresses")" ]
}

# True when every socket the process listens on is bound to 127.0.0.1.
listens_on_loopback() {
  local sockets
  sockets=$(ss -Hltnp | grep "pid=$1," | awk '{print $4}')
  [ -n "$sockets" ] && [ -z "$(grep -v '^127\.0\.0\.1:' <<<"$sockets")" ]
}

ended() { ! pid_alive "$1"; }

# Waits until the double named NAME has recorded COUNT imports.
imported() {
  for _ in $(seq 1 1200); do
    [ "$("${ctl[@]}" --name "$1" imports | wc -l)" -ge "$2" ] && return 0
    sleep 0.05
  done
  return 1
}

# Starts "qvdoublectl listen" in the background (events into FILE) and
# waits until it has subscribed.
start_listening() {
  local file=$1
  shift
  "${ctl[@]}" "$@" >"$file" 2>&1 &
  listener=$!
  for _ in $(seq 1 100); do
    grep -q '^listening$' "$file" && return 0
    sleep 0.05
  done
  return 1
}

"${ctl[@]}" reset

bound=$(nameclt "${names[@]}" list QvWare.my_context)
check "both names are bound" grep -q 'QvJobServer.Object' <<<"$bound"
check "the control is bound" grep -q 'QvJobServerControl.Object' <<<"$bound"
check "the adapter's IOR names 127.0.0.1 only" ior_on_loopback QvJobServer
check "the control's IOR names 127.0.0.1 only" ior_on_loopback QvJobServerControl
check "the double listens on 127.0.0.1 only" listens_on_loopback "$(cat "$QVJOBSERVER_DIR/pid")"
check "omniNames listens on 127.0.0.1 only" listens_on_loopback "$(cat "$QVORB_NAMES_DIR/pid")"

start_listening "$work/listen.out" listen 1 10
"${ctl[@]}" emit TicketStateChanged status=3 jobId=5
wait "$listener"
check "an emitted event reaches a subscriber" grep -qx 'TicketStateChanged status=3 ticketId=0 jobId=5' "$work/listen.out"

# Several events in one call go in their order, one "sent=" line each; a
# call with a bad event among them sends none of them.
start_listening "$work/several.out" listen 3 10
"${ctl[@]}" emit TicketStateChanged status=3 jobId=6 -- TicketStateChanged status=0 jobId=6 >"$work/sent.out"
set +e
"${ctl[@]}" emit TicketStateChanged status=3 jobId=7 -- NoSuchEvent >/dev/null 2>&1
bad_event_status=$?
"${ctl[@]}" emit TicketStateChanged status=3 jobId=7 -- >/dev/null 2>&1
empty_event_status=$?
set -e
"${ctl[@]}" emit TicketStateChanged status=6 jobId=8 >/dev/null
wait "$listener"
check "several events go in one call, in their order" test "$(grep -v '^listening$' "$work/several.out" | paste -sd'|')" = \
  "TicketStateChanged status=3 ticketId=0 jobId=6|TicketStateChanged status=0 ticketId=0 jobId=6|TicketStateChanged status=6 ticketId=0 jobId=8"
check "each event of a call prints its sent time" test "$(grep -c '^sent=[0-9]*\.[0-9]*$' "$work/sent.out")" = 2
check "a bad event among several is a usage error" test "$bad_event_status" = 2
check "an empty event after -- is a usage error" test "$empty_event_status" = 2

check "import answers the first id" test "$("${ctl[@]}" import Function=1 'JobName=a b.rtl')" = 1
"${ctl[@]}" imports >"$work/imports.out"
zeros=0,0,0,0,0,0,0,0,0,0,0,0
check "imports prints the record" grep -qxF "$(printf 'id=1\tFunction=1\tJobName=a b.rtl\tdrops=%s/%s/%s' $zeros $zeros $zeros)" "$work/imports.out"

# A hold lets its passing calls go; released before its call, it holds
# nothing (a held import would run into the call timeout).
"${ctl[@]}" hold Import 1
check "a hold lets its passing call answer" test "$("${ctl[@]}" import JobName=passing.rtl)" = 2
"${ctl[@]}" release
check "a released hold holds nothing" test "$("${ctl[@]}" import JobName=after.rtl)" = 3

set +e
"${ctl[@]}" emit NoSuchEvent >/dev/null 2>&1
emit_status=$?
"${ctl[@]}" fail NoSuchOperation >/dev/null 2>&1
fail_status=$?
"${ctl[@]}" hold NoSuchOperation >/dev/null 2>&1
hold_status=$?
"${ctl[@]}" hold Import soon >/dev/null 2>&1
passing_status=$?
"${ctl[@]}" --name NoSuchDouble reset >/dev/null 2>&1
name_status=$?
set -e
check "an unknown event kind is a usage error" test "$emit_status" = 2
check "an unknown operation is refused" test "$fail_status" = 1
check "a hold of an unknown operation is refused" test "$hold_status" = 1
check "a hold with a bad count is a usage error" test "$passing_status" = 2
check "an unbound double is an error" test "$name_status" = 1

bash "$root/scripts/qvjobserver.sh" start "$auto" "$double_program" "$QVORB_NAMES_DIR" \
  --name AutoJobServer --auto-print --auto-print-pause-ms 20 >/dev/null
start_listening "$work/auto.out" --name AutoJobServer listen 6 10
check "the auto-printing double accepts the import" \
  test "$("${ctl[@]}" --name AutoJobServer import JobName=poster.rtl)" = 1
wait "$listener"
kinds=$(grep -v '^listening$' "$work/auto.out" | awk '{print $1}' | paste -sd' ')
check "--auto-print plays the job" test "$kinds" = "ImportStateChanged TicketStateChanged PrintingJobPercentageChanged PrintingJobPercentageChanged PrintingImageComplete TicketStateChanged"
"${ctl[@]}" --name AutoJobServer scenario match 'banner-*' print-error media=Sheet
start_listening "$work/scenario.out" --name AutoJobServer listen 4 10
"${ctl[@]}" --name AutoJobServer import JobName=banner-1.rtl >/dev/null
wait "$listener"
check "a scenario set for a pattern plays its events" grep -qx 'TicketStateChanged status=6 ticketId=2 jobId=2' "$work/scenario.out"
set +e
"${ctl[@]}" --name AutoJobServer scenario next burned >/dev/null 2>&1
scenario_status=$?
set -e
check "an unknown scenario is a usage error" test "$scenario_status" = 2
auto_pid=$(cat "$auto/pid")
"${ctl[@]}" --name AutoJobServer hold Import
"${ctl[@]}" --name AutoJobServer import JobName=held.rtl >/dev/null 2>&1 &
held=$!
check "the held import is recorded" imported AutoJobServer 3
"${ctl[@]}" --name AutoJobServer shutdown
for _ in $(seq 1 100); do
  pid_alive "$auto_pid" || break
  sleep 0.05
done
check "the control's shutdown ends the double, with a call held" ended "$auto_pid"
wait "$held" || true

"${ctl[@]}" reset
echo "$failures failed"
[ "$failures" -eq 0 ]
