#!/usr/bin/env bash
# Installs what the build needs (only what is missing), configures and builds.
#   scripts/setup.sh            install + build
#   scripts/setup.sh demo       install + build + run the demo
#   scripts/setup.sh test       install + build + run every test
#   scripts/setup.sh sanitize   install + build with ASan and UBSan in build-sanitize/
#                               + run every test there; fails on any report or leak
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VE_BUILD_DIR:-$ROOT/build}"
FUZZ_BUILD="${VE_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SAN_BUILD="${VE_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
JOBS="${VE_JOBS:-$(nproc)}"

PACKAGES=(
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev python3
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev qt6-svg-dev qt6-qpa-plugins
  liblua5.4-dev lua5.4 libhidapi-dev libudev-dev zlib1g-dev
  xvfb xauth x11-apps x11-utils imagemagick xdotool socat
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-xtest0-dev openbox
  fonts-dejavu-core fontconfig ccache
  fonts-dejavu-extra fonts-dseg
)
FEATHER_VERSION=4.29.2

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

install_npm_deps() {
  local dir="${1:-$BUILD}/deps"
  if ! command -v npm >/dev/null; then
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends npm
  fi
  if [ ! -f "$dir/node_modules/feather-icons/package.json" ]; then
    mkdir -p "$dir"
    npm install --silent --no-audit --no-fund --prefix "$dir" "feather-icons@$FEATHER_VERSION" >/dev/null
  fi
}

configure_and_build() {
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$BUILD" -j "$JOBS"
}

build_fuzzers() {
  if [ ! -f "$FUZZ_BUILD/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$ROOT/fuzz" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$FUZZ_BUILD" -j "$JOBS"
}

run_fuzzers() {
  local seconds="${VE_FUZZ_SECONDS:-10}"
  local f
  for f in "$FUZZ_BUILD"/fuzz_*; do
    [ -f "$f" ] && [ -x "$f" ] || continue
    local name corpus work
    name="$(basename "$f")"
    corpus="$ROOT/fuzz/corpus/${name#fuzz_}"
    work="$(mktemp -d)"
    [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
    echo "fuzz: $name for ${seconds}s"
    "$f" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=0 "$work" >"$work.log" 2>&1 \
      || { tail -n 60 "$work.log"; echo "fuzz: $name found a fault"; return 1; }
    rm -rf "$work" "$work.log"
  done
}

run_tests() {
  export QT_QPA_PLATFORM=offscreen
  export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
  chmod 700 "$XDG_RUNTIME_DIR"
  (cd "$BUILD" && ctest -j "$JOBS" --output-on-failure --timeout 300)
  if [ -f "$ROOT/fuzz/CMakeLists.txt" ]; then
    build_fuzzers
    run_fuzzers
  fi
}

# The whole suite built with ASan and UBSan. Every program a test starts writes
# its reports to files under sanitizer-logs/, so a report from a helper process
# (an emulator, a stand-in) fails the run as well as one from a test program.
# Leaks fail it too, except those of the system libraries in sanitize.supp.
run_sanitized_tests() {
  local flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  local link="-fsanitize=address,undefined"
  if [ ! -f "$SAN_BUILD/build.ninja" ]; then
    # Warnings are held at zero by the ordinary build; the instrumented one adds false ones.
    cmake -S "$ROOT" -B "$SAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVE_WERROR=OFF \
      -DVE_TEST_TIMEOUT_SCALE=3 -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" -DCMAKE_MODULE_LINKER_FLAGS="$link"
  fi
  cmake --build "$SAN_BUILD" -j "$JOBS"
  local logs="$SAN_BUILD/sanitizer-logs"
  rm -rf "$logs" && mkdir -p "$logs"
  export QT_QPA_PLATFORM=offscreen
  export ASAN_OPTIONS="detect_leaks=1:log_path=$logs/asan:exitcode=23"
  export LSAN_OPTIONS="exitcode=23:suppressions=$ROOT/scripts/sanitize.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan"
  local rc=0
  (cd "$SAN_BUILD" && ctest -j "$JOBS" --output-on-failure --timeout 900) || rc=$?
  if compgen -G "$logs/*" >/dev/null; then
    cat "$logs"/*
    echo "sanitize: $(ls "$logs" | wc -l) report file(s) in $logs"
    rc=1
  fi
  return $rc
}

install_packages
install_npm_deps
case "${1:-build}" in
  build) configure_and_build ;;
  test) configure_and_build; run_tests ;;
  demo) configure_and_build; exec "$ROOT/scripts/demo.sh" "$BUILD" ;;
  sanitize) install_npm_deps "$SAN_BUILD"; run_sanitized_tests ;;
  *) echo "usage: $0 [build|test|demo|sanitize]" >&2; exit 2 ;;
esac
