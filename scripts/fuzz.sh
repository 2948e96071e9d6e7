#!/usr/bin/env bash
# Runs one fuzz target of fuzz/: scripts/fuzz.sh TARGET [SECONDS] (600 by
# default). Builds the fuzz tree first (unless FUZZ_PREBUILT=1), replays the
# target's seed corpus and regression inputs, then fuzzes for SECONDS. New
# inputs gather in BUILD_DIR/fuzz-runs/TARGET/corpus (with FUZZ_FRESH=1, as
# CTest runs it, in a folder of the run's own that is removed afterwards);
# an input that crashed, leaked, hung or drew a sanitizer report is left in
# BUILD_DIR/fuzz-runs/TARGET/artifacts and the run fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
target=${1:?usage: scripts/fuzz.sh TARGET [SECONDS]}
seconds=${2:-600}
source=$root/fuzz/$target
if [ ! -f "$source/CMakeLists.txt" ]; then
  echo "fuzz: no target \"$target\" in fuzz/" >&2
  exit 2
fi
[ "${FUZZ_PREBUILT:-0}" = 1 ] || bash "$root/scripts/fuzz-build.sh"

run=$build/fuzz-runs/$target
mkdir -p "$run/corpus" "$run/artifacts"
corpus=$run/corpus
if [ "${FUZZ_FRESH:-0}" = 1 ]; then
  corpus=$(mktemp -d "$run/fresh-corpus.XXXXXX")
  trap 'rm -rf -- "$corpus"' EXIT
fi
# The targets bound what they read far below 256 MB: one allocation beyond
# that is a missing bound.
options=(-max_total_time="$seconds" -timeout="${FUZZ_INPUT_TIMEOUT:-25}" -rss_limit_mb=2048 -malloc_limit_mb=256
         -print_final_stats=1 -artifact_prefix="$run/artifacts/")
if [ -f "$source/$target.dict" ]; then
  options+=(-dict="$source/$target.dict")
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
cd "$run"
inputs=("$corpus" "$source/corpus")
if [ -d "$source/regressions" ]; then
  inputs+=("$source/regressions")
fi
"$build/fuzzing/bin/fuzz_$target" "${options[@]}" "${inputs[@]}"
