#!/usr/bin/env bash
# Builds and runs tessera. Each command installs what is missing (Debian
# packages through apt-get when run as root), configures, builds, then runs.
#
#   ./tessera.sh demo    table art of the sample picture -> out/demo.html
#   ./tessera.sh test    the whole test suite: release build, sanitizer build,
#                        plain release builds with GCC and clang, 32-bit
#                        interface check, layout and formatting checks
#   ./tessera.sh bench   the benchmarks (release build)
#   ./tessera.sh build   just the release build (build/default/bin/tessera)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ g++-multilib clang-14 pkg-config libpng-dev libjpeg62-turbo-dev libgtest-dev
  libbenchmark-dev libcli11-dev libhwy-dev clang-format chromium fonts-dejavu-core nodejs)

# apt-get install, with the package lists updated once first.
APT_UPDATED=0
apt_install() {
  if [ "$APT_UPDATED" -eq 0 ]; then
    apt-get update -q
    APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"
}

install_missing() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "tessera.sh: missing packages: ${missing[*]}" >&2
      echo "tessera.sh: install them with: sudo apt-get install ${missing[*]}" >&2
      exit 1
    fi
    echo "tessera.sh: installing ${missing[*]}" >&2
    apt_install "${missing[@]}"
  fi
  # The CSS colour keyword list that the colour-code test compares with: an
  # npm package read by the tests only, never shipped. Installed once.
  if [ ! -f build/npm/node_modules/color-name/index.js ]; then
    if ! command -v npm >/dev/null && [ "$(id -u)" -eq 0 ]; then
      apt_install npm
    fi
    if command -v npm >/dev/null; then
      npm install --prefix build/npm --no-audit --no-fund --loglevel=error color-name@1 >/dev/null
    else
      echo "tessera.sh: npm not found; the colour keyword test cannot run" >&2
    fi
  fi
}

# Parallel jobs: TESSERA_JOBS, or every core.
jobs() { echo "${TESSERA_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$(jobs)"
}

# The build a consumer makes without the presets, CMAKE_BUILD_TYPE=Release
# (-O3), here with warnings as errors: build/DIR with the compilers given as
# CC=... CXX=... after the folder.
build_plain_release() {
  local dir=build/$1
  shift
  env "$@" cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTESSERA_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$(jobs)"
}

check_abi_32() {
  # The interface's offset checks apply on a 32-bit target.
  local src=tests/abi/abi_check.c
  gcc -m32 -std=c11 -Wall -Wextra -Werror -Iinclude -fsyntax-only "$src"
  g++ -m32 -std=c++20 -x c++ -Wall -Wextra -Werror -Iinclude -fsyntax-only "$src"
  echo "32-bit interface offsets: checked"
}

check_layout() {
  # host/ calls platform/; platform/ never includes host/ (it is handed the
  # pixel buffer as plain facts), so the two form no cycle.
  if grep -rn '#include "host/' src/platform; then
    echo "layout: src/platform includes src/host" >&2
    exit 1
  fi
  echo "layout: checked"
}

check_format() {
  local files
  files=$(git ls-files '*.cpp' '*.hpp' '*.h' '*.c' 2>/dev/null || find src include tests bench -name '*.[ch]pp' -o -name '*.[ch]')
  # shellcheck disable=SC2086
  clang-format --dry-run --Werror $files
  echo "formatting: checked"
}

case "${1:-}" in
  demo)
    install_missing
    build default
    mkdir -p out
    build/default/bin/tessera table-art --cell 4 -o out/demo.html
    echo "open out/demo.html in a browser"
    ;;
  test)
    install_missing
    check_format
    check_layout
    check_abi_32
    build default
    ctest --preset default -j "$(jobs)"
    build_plain_release release CC=gcc CXX=g++
    ctest --test-dir build/release -j "$(jobs)" --output-on-failure
    build_plain_release release-clang CC=clang-14 CXX=clang++-14
    ctest --test-dir build/release-clang -j "$(jobs)" --output-on-failure
    build asan
    ctest --preset asan -j "$(jobs)"
    ;;
  bench)
    # OpenCV is measured beside our commands; the benchmark alone links it.
    PACKAGES+=(libopencv-dev)
    install_missing
    build default
    build/default/bench/tessera_bench "${@:2}"
    build/default/bench/tessera_side_by_side
    ;;
  build)
    install_missing
    build default
    ;;
  *)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 2
    ;;
esac
