#!/usr/bin/env bash
# Runs every test of the build (BUILD_DIR overrides) with JOBS tests at a
# time (default: the number of cores); extra arguments go to ctest, for
# example: scripts/test.sh -R Logger
#
# In a sanitized build (scripts/build.sh with SANITIZE=1) every report
# fails: a process stops at its first report (exit status 1). The
# AddressSanitizer reports (leaks included) of every process the tests
# start (the tests themselves, services, jdfsvc, ...) are written to
# BUILD/sanitizer-reports/run-XXXXXX/asan.<program>.<pid>; when any was
# written, the run fails and lists them. UndefinedBehaviorSanitizer reports
# go to the process's standard error (gcc's runtime beside AddressSanitizer
# ignores log_path), with a stack trace. Reports that are no fault of the
# project (libraries it does not build, and what scripts/sanitizers/ says)
# are suppressed there. Options of your own in ASAN_OPTIONS, UBSAN_OPTIONS
# and LSAN_OPTIONS come after these and win.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# Absolute: every process the tests start resolves the sanitizers' log_path
# against its own working folder.
case $build in
  /*) ;;
  *) build=$PWD/$build ;;
esac
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "test: JOBS must be a number of parallel jobs, not '$jobs'" >&2
  exit 2
fi
if ! grep -qx 'PROJECT_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  exec ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs" "$@"
fi

mkdir -p "$build/sanitizer-reports"
reports=$(mktemp -d "$build/sanitizer-reports/run-XXXXXX")
common="halt_on_error=1:log_exe_name=1"
export ASAN_OPTIONS="$common:log_path=$reports/asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="$common:print_stacktrace=1:suppressions=$root/scripts/sanitizers/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="print_suppressions=0:suppressions=$root/scripts/sanitizers/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
status=0
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs" "$@" || status=$?
if rmdir "$reports" 2>/dev/null; then
  exit "$status"
fi
for report in "$reports"/*; do
  printf '\n=== %s\n' "$report" >&2
  head -c 20000 "$report" >&2
done
echo "test: sanitizer reports in $reports" >&2
exit 1
