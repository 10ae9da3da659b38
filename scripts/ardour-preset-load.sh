#!/usr/bin/env bash
# Saves and loads an Ardour preset of the built VST3 in Ardour 7 (Debian's `ardour`), headless, on a
# private HOME and display: prints how long each load took and the value Ardour shows after it, or
# says that Ardour hung in the load.
#   scripts/ardour-preset-load.sh [path/to/Kinora Vastel.vst3]
set -euo pipefail
cd "$(dirname "$0")/.."
BUNDLE=${1:-build/KinoraVastel_artefacts/Release/VST3/Kinora Vastel.vst3}
source scripts/ardour-private-home.sh
if timeout 120 ardour7-lua scripts/ardour-preset-load.lua 2>/dev/null | grep -v '^\[Info\]'; then
  exit 0
fi
echo
echo "Ardour did not finish: it hung in the preset load, or failed (see above)."
exit 1
