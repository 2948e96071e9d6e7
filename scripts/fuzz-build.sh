#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ into BUILD_DIR/fuzzing (BUILD_DIR
# defaults to build/): every library they use is compiled again with clang,
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage. The
# normal build in BUILD_DIR is not touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=${BUILD_DIR:-$root/build}/fuzzing
export CCACHE_BASEDIR=$root
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPROJECT_FUZZ_BUILD=ON >/dev/null
cmake --build "$tree" -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target fuzz_targets
