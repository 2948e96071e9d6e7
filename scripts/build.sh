#!/usr/bin/env bash
# Configures and builds everything into build/bin (BUILD_DIR overrides) with
# JOBS parallel jobs (default: the number of cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "build: JOBS must be a number of parallel jobs, not '$jobs'" >&2
  exit 2
fi
# Lets clones of the tree share compiler cache hits.
export CCACHE_BASEDIR=$root
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" -j "$jobs"
