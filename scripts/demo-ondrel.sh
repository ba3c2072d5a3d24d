#!/usr/bin/env bash
# Installs the device file of the demo Ondrel board (serial 01-05-42001) into a
# built tree: its first input presses the simulator's autopilot master
# (scevent:AP_MASTER) and its first output follows the landing light
# (scvar:LIGHT LANDING). An existing device file of that board is kept.
# Usage: scripts/demo-ondrel.sh [BUILD]   (default: <repo>/build)
set -euo pipefail

BUILD="${1:-$(cd "$(dirname "$0")/.." && pwd)/build}"
SERIAL="01-05-42001"
TOOL="$BUILD/service/boards/ondrel/ondrelpresets"
DEVICES="$BUILD/data/services/configurations/devices"
FILE="$DEVICES/Ondrel v1.00_$SERIAL.json"

if [ ! -x "$TOOL" ]; then
  echo "demo-ondrel: $TOOL is not built yet (cmake --build \"$BUILD\" --target ondrelpresets)" >&2
  exit 1
fi
mkdir -p "$DEVICES"
if [ -e "$FILE" ]; then
  echo "demo-ondrel: kept $FILE"
else
  "$TOOL" --demo "$FILE"
  echo "demo-ondrel: wrote $FILE"
fi
cat <<HELP
demo-ondrel: with the demo running (scripts/demo.sh "$BUILD"), start the board:
  $BUILD/bin/boardemu --model ondrel --serial $SERIAL --resources 5:1,7:1 --control 7700 --no-stdin &
then press its first input and see the simulator event:
  $BUILD/bin/boardemu --send 7700 input 0 0 1
  $BUILD/bin/simctl events            # AP_MASTER 1 1
and switch the landing light on to light its first output:
  $BUILD/bin/simctl set "LIGHT LANDING" 1
  $BUILD/bin/boardemu --send 7700 outputs   # on: 0.0
HELP
