#!/usr/bin/env bash
# Runs every test of the build (BUILD_DIR overrides) with JOBS tests at a
# time (default: the number of cores); extra arguments go to ctest, for
# example: scripts/test.sh -R Logger
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "test: JOBS must be a number of parallel jobs, not '$jobs'" >&2
  exit 2
fi
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs" "$@"
