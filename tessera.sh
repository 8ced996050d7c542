#!/usr/bin/env bash
# Builds and runs tessera. Each command installs what is missing (Debian
# packages through apt-get when run as root), configures, builds, then runs.
#
#   ./tessera.sh demo    table art of the sample picture -> out/demo.html
#   ./tessera.sh test    the whole test suite: release build, sanitizer build,
#                        plain release builds with GCC and clang, 32-bit
#                        interface check, layout and formatting checks, the
#                        Windows DLL's export table and its run under wine
#   ./tessera.sh bench   the benchmarks (release build)
#   ./tessera.sh build   just the release build (build/default/bin/tessera)
#   ./tessera.sh windows the 32-bit Windows DLL, build/windows/tessera.dll,
#                        and the check of its export table
#   ./tessera.sh fuzz [SECONDS]
#                        builds the libFuzzer targets (clang, sanitizers) and
#                        runs each for SECONDS (default 60); findings go to
#                        build/fuzz/findings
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
  install_packages "${PACKAGES[@]}"
  install_npm_packages
}

# Debian packages named, those not installed yet.
install_packages() {
  local missing=() p
  for p in "$@"; do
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
}

install_npm_packages() {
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

# The 32-bit Windows DLL: a cross build with Debian's MinGW-w64 compilers.
WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-i686 binutils-mingw-w64-i686 libhwy-dev)
# Its test run: Debian's 32-bit wine inside a virtual X display.
WINE_PACKAGES=(wine wine32:i386 xvfb xauth)

build_windows() {
  install_packages "${WINDOWS_PACKAGES[@]}"
  cmake -S . -B build/windows --toolchain cmake/mingw-i686.cmake -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTESSERA_WERROR=ON >/dev/null
  cmake --build build/windows -j "$(jobs)"
  echo "built build/windows/tessera.dll ($(stat -c %s build/windows/tessera.dll) bytes)"
}

# The export table against the command table: the native tool's list when
# given, else the rows of commands.def.
check_windows_exports() {
  local names=build/windows/command-names.txt
  if [ $# -gt 0 ]; then
    "$1" list | cut -d' ' -f1 >"$names"
  else
    sed -n 's/^TESSERA_COMMAND(\([A-Za-z0-9_]*\),.*/\1/p' src/exports/commands.def >"$names"
  fi
  tests/windows/check_exports.sh build/windows/tessera.dll "$names"
}

install_wine() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "tessera.sh: wine32 needs the i386 architecture: sudo dpkg --add-architecture i386" >&2
      exit 1
    fi
    dpkg --add-architecture i386
    APT_UPDATED=0
  fi
  install_packages "${WINE_PACKAGES[@]}"
}

# The Windows run: the native build writes the cases and its results, the
# test host loads tessera.dll through the Windows loader, replays the cases
# and compares every result byte for byte; then it draws the drawing
# platform's reference cases through the real GDI and compares them with the
# reference pictures, and answers the folder browser by a timer. Wine needs a
# display for the screens' windows: a virtual one.
run_windows() {
  mkdir -p build/windows/run
  build/default/tessera_wincases build/windows/run
  (
    cd build/windows
    export WINEPREFIX="$PWD/wine" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # Without a window manager on the virtual display, wine waits two seconds
    # for every managed window it hides (the folder browser is one): its
    # windows are left unmanaged instead, set once in the prefix, on the same
    # display as the run (a prefix made without one would keep no display).
    xvfb-run -a sh -c '
      grep -qs "\"Managed\"=\"N\"" wine/user.reg ||
        wine reg add "HKCU\Software\Wine\X11 Driver" /v Managed /t REG_SZ /d N /f >/dev/null
      exec wine ./tessera_winhost.exe run/cases.txt run/expected.txt ../../tests/platform/reference' 2>&1 |
      grep -v -e '^X connection to' -e 'FS volume label and serial are not available'
    exit "${PIPESTATUS[0]}"
  )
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

# The libFuzzer targets: every library and tool source compiled for coverage
# with AddressSanitizer and UndefinedBehaviorSanitizer, in build/fuzz.
FUZZ_TARGETS=(fuzz_decode_png fuzz_decode_jpeg fuzz_decode_bmp fuzz_commands fuzz_options)
fuzz_build() {
  CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSERA_FUZZ=ON -DTESSERA_SANITIZE=ON -DTESSERA_WERROR=ON -DTESSERA_BUILD_TESTS=OFF -DTESSERA_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
  cmake --build build/fuzz -j "$(jobs)" --target "${FUZZ_TARGETS[@]}"
}

# Runs every target for $1 seconds, from its seeds (fuzz/corpus/FORMAT) and
# the corpus earlier runs grew (build/fuzz/corpus/TARGET); a crash, a leak, a
# time-out or a failed check stops the run with the input in
# build/fuzz/findings.
fuzz_run() {
  local seconds=$1 target corpus args
  mkdir -p build/fuzz/findings
  for target in "${FUZZ_TARGETS[@]}"; do
    corpus=build/fuzz/corpus/$target
    mkdir -p "$corpus"
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix=build/fuzz/findings/"$target"-)
    case $target in
      fuzz_decode_*) args+=(-dict=fuzz/"${target#fuzz_decode_}".dict "$corpus" fuzz/corpus/"${target#fuzz_decode_}") ;;
      *) args+=("$corpus") ;;
    esac
    echo "fuzz: $target for ${seconds}s" >&2
    build/fuzz/fuzz/"$target" "${args[@]}" 2>build/fuzz/"$target".log || {
      tail -n 40 build/fuzz/"$target".log >&2
      echo "fuzz: $target found a fault; the input is in build/fuzz/findings" >&2
      exit 1
    }
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" build/fuzz/"$target".log | sed "s/^/  /" >&2
  done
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
    build_windows
    check_windows_exports build/default/bin/tessera
    install_wine
    run_windows
    build_plain_release release CC=gcc CXX=g++
    ctest --test-dir build/release -j "$(jobs)" --output-on-failure
    build_plain_release release-clang CC=clang-14 CXX=clang++-14
    ctest --test-dir build/release-clang -j "$(jobs)" --output-on-failure
    build asan
    ctest --preset asan -j "$(jobs)"
    # Each fuzz target for a bounded time, from the seeds and the corpus.
    fuzz_build
    fuzz_run 20
    ;;
  fuzz)
    install_missing
    fuzz_build
    fuzz_run "${2:-60}"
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
  windows)
    build_windows
    check_windows_exports
    ;;
  *)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 2
    ;;
esac
