#!/usr/bin/env bash
# Runs the built test suite N times under the worst schedule a machine gives it:
# CTest's cost data removed before each run (as on a fresh clone, so long tests
# are not started first) and one busy loop per core running beside it. Prints
# each run's failures and load average, and how many runs were green; exits 1
# when any run failed. It builds nothing.
#   scripts/stress-suite.sh N [BUILD_DIR]      (BUILD_DIR defaults to build/)
# Each run's full CTest output is kept in BUILD_DIR/stress/run-K.log.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-}"
BUILD="$(cd "${2:-$ROOT/build}" && pwd)"
if ! [[ "$RUNS" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 N [BUILD_DIR]" >&2
  exit 2
fi
if [ ! -f "$BUILD/CTestTestfile.cmake" ]; then
  echo "stress: no built suite in $BUILD (run scripts/setup.sh build first)" >&2
  exit 2
fi

CORES="$(nproc)"
LOGS="$BUILD/stress"
mkdir -p "$LOGS"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

LOOPS=()
SUITE=""
stop_loops() {
  local pid
  for pid in "${LOOPS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${LOOPS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  LOOPS=()
}
# An interrupted run takes its suite (its own process group) and loops with it.
stop_all() {
  if [ -n "$SUITE" ]; then
    kill -- "-$SUITE" 2>/dev/null || true
    wait "$SUITE" 2>/dev/null || true
  fi
  stop_loops
}
trap stop_all EXIT
trap 'exit 130' INT TERM

start_loops() {
  local i
  for ((i = 0; i < CORES; i++)); do
    (while :; do :; done) &
    LOOPS+=("$!")
  done
}

load1() { cut -d' ' -f1 /proc/loadavg; }

green=0
for ((run = 1; run <= RUNS; run++)); do
  rm -f "$BUILD/Testing/Temporary/CTestCostData.txt"
  log="$LOGS/run-$run.log"
  start_loops
  # The highest one-minute load seen while the suite ran.
  highest="$(load1)"
  (cd "$BUILD" && exec setsid -w ctest -j "$CORES" --output-on-failure --timeout 300) >"$log" 2>&1 &
  SUITE=$!
  while kill -0 "$SUITE" 2>/dev/null; do
    now="$(load1)"
    highest="$(awk -v a="$highest" -v b="$now" 'BEGIN { print (b > a) ? b : a }')"
    sleep 5
  done
  rc=0
  wait "$SUITE" || rc=$?
  SUITE=""
  ending="$(load1)"
  highest="$(awk -v a="$highest" -v b="$ending" 'BEGIN { print (b > a) ? b : a }')"
  stop_loops
  summary="$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary (ctest exit $rc)")"
  echo "run $run/$RUNS: $summary; load average at the end $ending, highest $highest ($CORES busy loops)"
  if [ "$rc" -eq 0 ]; then
    green=$((green + 1))
    continue
  fi
  # The failed tests, each with the failure lines of its output.
  sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' | while read -r _ _ name rest; do
    echo "  $name $rest"
    awk -v name="$name" '
      $0 ~ ("Test +#[0-9]+: " name " ") { inside = 1; next }
      inside && /(^ +Start +[0-9]+: |Test +#[0-9]+: )/ { inside = 0 }
      inside && /(FAIL!|Loc:|Actual|Expected|Timeout|Segmentation|Abort)/ { print "    " $0 }
    ' "$log" | head -12
  done
done
echo "stress: $green of $RUNS runs green; logs in $LOGS"
[ "$green" -eq "$RUNS" ]
