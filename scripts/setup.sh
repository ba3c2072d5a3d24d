#!/usr/bin/env bash
# Installs what the build needs (only what is missing), configures and builds.
#   scripts/setup.sh            install + build
#   scripts/setup.sh demo       install + build + run the demo
#   scripts/setup.sh test       install + build + run every test
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VE_BUILD_DIR:-$ROOT/build}"
FUZZ_BUILD="${VE_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
JOBS="${VE_JOBS:-$(nproc)}"

PACKAGES=(
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev python3
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev qt6-svg-dev qt6-qpa-plugins
  liblua5.4-dev lua5.4 libhidapi-dev libudev-dev
  xvfb xauth x11-apps x11-utils imagemagick xdotool socat
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-xtest0-dev openbox
  fonts-dejavu-core fontconfig ccache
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
  local dir="$BUILD/deps"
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

install_packages
install_npm_deps
configure_and_build
case "${1:-build}" in
  build) ;;
  test) run_tests ;;
  demo) exec "$ROOT/scripts/demo.sh" "$BUILD" ;;
  *) echo "usage: $0 [build|test|demo]" >&2; exit 2 ;;
esac
