#!/usr/bin/env bash
# Configures and builds everything into build/bin (BUILD_DIR overrides) with
# JOBS parallel jobs (default: the number of cores). SANITIZE=1 builds
# everything with AddressSanitizer and UndefinedBehaviorSanitizer, SANITIZE=0
# (the default) without; give such a build a BUILD_DIR of its own. CC and
# CXX choose the compilers of a new build folder (clang: CC=clang
# CXX=clang++).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "build: JOBS must be a number of parallel jobs, not '$jobs'" >&2
  exit 2
fi
case ${SANITIZE:-0} in
  0) sanitize=OFF ;;
  1) sanitize=ON ;;
  *) echo "build: SANITIZE must be 0 or 1, not '$SANITIZE'" >&2; exit 2 ;;
esac
# Lets clones of the tree share compiler cache hits: paths below the tree
# are hashed relative to it, and the build folder (in the debug information)
# is left out of the hash.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DPROJECT_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$jobs"
