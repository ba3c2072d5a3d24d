#!/usr/bin/env bash
# Runs the main job from a built tree: the simulator stand-in, the
# VePluginFS2020 build, the service and an emulated Ondrel board on TCP whose
# first input is mapped to a simulator event and whose first output follows a
# simulator variable. Shows both directions once, keeps everything running for
# VE_DEMO_SECONDS (default 30) or until Ctrl+C, then stops it all.
set -uo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
BIN="$BUILD/bin"
SECONDS_TO_RUN="${VE_DEMO_SECONDS:-30}"
CONTROL_PORT="${VE_DEMO_BOARD_CONTROL_PORT:-7700}"
SERIAL="01-05-42001"
PIDS=()

stop_all() {
  local pid
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  echo "demo: stopped"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

start() {
  local name="$1"; shift
  [ -x "$BIN/$name" ] || { echo "demo: $BIN/$name is not built"; exit 1; }
  echo "demo: starting $name $*"
  (cd "$BIN" && exec "./$name" "$@" >"$BUILD/data/log/demo-$name.out" 2>&1) &
  PIDS+=($!)
}

board() { "$BIN/boardemu" --send "$CONTROL_PORT" "$@"; }

# Waits up to $1 seconds for a command to succeed.
wait_for() {
  local seconds="$1"; shift
  for _ in $(seq $((seconds * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
mkdir -p "$BUILD/data/log"
"$ROOT/scripts/demo-ondrel.sh" "$BUILD" >/dev/null || exit 1
rm -f "$BUILD/data/log/VePluginFS2020.log"

start FlightSimulator.exe
wait_for 10 "$BIN/simctl" status || { echo "demo: the simulator stand-in did not start"; exit 1; }
start VePluginFS2020
start VeService
start boardemu --model ondrel --serial "$SERIAL" --resources 5:1,7:1 --control "$CONTROL_PORT" --no-stdin

echo "demo: waiting for the plug-in to reach the simulator and the service to serve the board"
wait_for 30 grep -q "Register FsScript Response" "$BUILD/data/log/VePluginFS2020.log" \
  || { echo "demo: the plug-in did not reach the simulator (see $BUILD/data/log)"; exit 1; }
wait_for 30 board wait 30 100 || { echo "demo: the board was not served (see $BUILD/data/log)"; exit 1; }
sleep 1

echo "demo: pressing the board's first input"
"$BIN/simctl" events --clear >/dev/null
board input 0 0 1 >/dev/null
wait_for 10 sh -c "'$BIN/simctl' events | grep -q ." 
board input 0 0 0 >/dev/null
echo "demo: events the simulator received:"
"$BIN/simctl" events | sed 's/^/    /'

echo "demo: switching the simulator's landing light on"
"$BIN/simctl" set "LIGHT LANDING" 1
wait_for 10 sh -c "'$BIN/boardemu' --send $CONTROL_PORT outputs | grep -q '^on: .'"
echo "demo: the board's outputs:"
board outputs | sed 's/^/    /'

echo "demo: running for ${SECONDS_TO_RUN}s (Ctrl+C stops); logs in $BUILD/data/log"
sleep "$SECONDS_TO_RUN"
