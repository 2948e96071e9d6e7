#!/usr/bin/env bash
# Installs the Debian packages the connector needs to build, run and test,
# skipping every package that is already installed.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config
  # libraries
  libwxgtk3.2-dev libxerces-c-dev libpugixml-dev libssl-dev zlib1g-dev
  libboost-dev libmysqlcppconn-dev libomniorb4-dev omniidl
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # fuzz targets: clang with libFuzzer and the sanitizer run-times
  clang libclang-rt-14-dev
  # services for run and test
  mariadb-server-core mariadb-client omniorb-nameserver omniorb
  # peers and tools used by tests
  python3 python3-pyftpdlib curl openssl xvfb xauth x11-apps libxml2-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
