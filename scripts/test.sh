#!/usr/bin/env bash
# Runs every test of the build (BUILD_DIR overrides); extra arguments go to
# ctest, for example: scripts/test.sh -R Logger
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)" "$@"
