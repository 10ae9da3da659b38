#!/usr/bin/env bash
# Arms a recording of the built VST3 in Ardour 7 (Debian's `ardour`), headless, with no editor, on a
# private HOME and display: prints how long after each arming Ardour shows the trims the plug-in reset.
#   scripts/ardour-own-changes.sh [path/to/Kinora Vastel.vst3]
set -euo pipefail
cd "$(dirname "$0")/.."
BUNDLE=${1:-build/KinoraVastel_artefacts/Release/VST3/Kinora Vastel.vst3}
source scripts/ardour-private-home.sh
if timeout 120 ardour7-lua scripts/ardour-own-changes.lua 2>/dev/null | grep -v '^\[Info\]'; then
  exit 0
fi
echo
echo "Ardour did not finish (see above)."
exit 1
