#!/usr/bin/env bash
# Runs the main job from a built tree: the simulator stand-in, a SimConnect
# plug-in build and the service, for VE_DEMO_SECONDS (default 30) or until
# Ctrl+C, then stops them all.
set -uo pipefail

BUILD="${1:-$(cd "$(dirname "$0")/.." && pwd)/build}"
BIN="$BUILD/bin"
SECONDS_TO_RUN="${VE_DEMO_SECONDS:-30}"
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
  if [ ! -x "$BIN/$name" ]; then
    echo "demo: $name is not built yet, skipped"
    return 1
  fi
  echo "demo: starting $name $*"
  (cd "$BIN" && exec "./$name" "$@") &
  PIDS+=($!)
}

[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen

start FlightSimulator.exe && sleep 1
start VePluginFS2020
start VeService
[ ${#PIDS[@]} -gt 0 ] || { echo "demo: nothing to run"; exit 1; }

echo "demo: running for ${SECONDS_TO_RUN}s (Ctrl+C stops)"
sleep "$SECONDS_TO_RUN"
