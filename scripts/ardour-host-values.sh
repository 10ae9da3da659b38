#!/usr/bin/env bash
# What Ardour 7 (Debian's `ardour`) keeps of the built VST3's values, headless, on a private HOME and
# display. A fresh instance's session is saved after 1.5 s of the engine: each parameter's value in the
# session file (the insert's controls and Ardour's ports) is compared with the instance's own, and again
# after the session is reloaded. Then "General - General Dry/Wet" is written through the insert's
# control, as a control surface does, and read back at once and every 100 ms for 1 s.
# Exits 1 when any value differs or any read-back is wrong.
#   scripts/ardour-host-values.sh [path/to/Kinora Vastel.vst3]
# KV_KEEP=1 keeps the work folder (sessions, Ardour's output).
set -euo pipefail
cd "$(dirname "$0")/.."
BUNDLE=${1:-build/KinoraVastel_artefacts/Release/VST3/Kinora Vastel.vst3}
source scripts/ardour-private-home.sh
if [ "${KV_KEEP:-0}" = 1 ]; then
  trap '[ -z "$XVFB" ] || kill "$XVFB" 2>/dev/null || true; echo "Kept $WORK"' EXIT
fi
export KV_PROBE_DIR=$WORK/probe

# One step of scripts/ardour-host-values.lua; a run that hangs is stopped and tried once more.
step() {
  local name=$1 limit=120
  for attempt in 1 2; do
    rm -f "$WORK/$name.txt"
    local rc=0
    KV_STEP=$name timeout "$limit" ardour7-lua scripts/ardour-host-values.lua >"$WORK/$name.txt" 2>"$WORK/$name.err" || rc=$?
    if [ "$rc" = 0 ]; then return 0; fi
    if [ "$rc" = 124 ]; then
      echo "ardour7-lua hung in step $name (attempt $attempt), stopped after $limit s" >&2
    else
      echo "ardour7-lua failed in step $name (exit $rc):" >&2
      grep -E "Error|error" "$WORK/$name.txt" "$WORK/$name.err" | head -n5 >&2 || true
    fi
    # A session folder left behind would stop the next try from creating it.
    case $name in
      fresh) rm -rf "$KV_SESSION_DIR" ;;
      probe) rm -rf "$KV_PROBE_DIR" ;;
    esac
  done
  echo "FAIL: Ardour did not finish step $name" >&2
  exit 1
}

step fresh
preset=$(find "$HOME/.vst3/presets" -name 'kv-host-values.vstpreset' | head -n1)
[ -n "$preset" ] || { echo "Ardour saved no preset file" >&2; exit 1; }
python3 scripts/ardour-host-values.py chunk "$KV_SESSION_DIR/kv.ardour" "$preset"
step probe
step reload
step write
python3 scripts/ardour-host-values.py report "$WORK"
