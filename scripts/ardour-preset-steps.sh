#!/usr/bin/env bash
# Preset loads and the strip's bypass in Ardour 7's GUI (Debian's `ardour`) on a private display and HOME,
# heard in a recording: a -12 dBFS 440 Hz sine into the built VST3 on track "Sine", whose output track
# "Recorded" records (scripts/ardour-preset-steps.lua). While the transport rolls and records, the
# plug-in's own preset bar steps through every preset with its "next" arrow, twice round, then the
# plug-in's LED in the mixer strip (the VST3 bypass parameter) goes off and on three times. From the
# recorded file, scripts/ardour-preset-steps.py prints, for each load and each switch: the largest sample
# step against the steady signal's before and after it, and the dips of the level.
#   scripts/ardour-preset-steps.sh [path/to/Kinora Vastel.vst3]
# KV_KEEP=1 keeps the work folder (session, recording, screenshots). The clicks are at fixed places of
# Ardour 7.3's windows on a 1600x1000 screen.
set -euo pipefail
cd "$(dirname "$0")/.."
BUNDLE=${1:-build/KinoraVastel_artefacts/Release/VST3/Kinora Vastel.vst3}
[ -d "$BUNDLE" ] || { echo "No VST3 at $BUNDLE" >&2; exit 1; }
for tool in ardour ardour7-lua xdotool Xvfb import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (Debian's ardour, xdotool, xvfb, imagemagick)" >&2; exit 1; }
done
PRESETS=${KV_PRESETS:-7}
SPACING=${KV_SPACING:-3}

WORK=$(mktemp -d /tmp/kv-ardour-steps-XXXXXX)
XVFB="" ARDOUR=""
cleanup() {
  [ -z "$ARDOUR" ] || kill "$ARDOUR" 2>/dev/null || true
  [ -z "$ARDOUR" ] || wait "$ARDOUR" 2>/dev/null || true
  [ -z "$XVFB" ] || kill "$XVFB" 2>/dev/null || true
  if [ "${KV_KEEP:-0}" = 1 ]; then echo "Kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

export HOME=$WORK/home
source scripts/ardour-gui-home.sh
# The plug-in's editor opens without its tutorial: its preferences (a JUCE ValueTree stream) say it was
# seen.
mkdir -p "$HOME/.config/Lumora Audio/Kinora Vastel"
printf 'preferences\0\1\1tutorial_shown\0\1\1\2\0' >"$HOME/.config/Lumora Audio/Kinora Vastel/settings.pref"

SESSION=$WORK/session
KV_SESSION_DIR=$SESSION timeout 120 ardour7-lua scripts/ardour-preset-steps.lua 2>&1 | grep -E "written|Error|error" || true
[ -f "$SESSION/kv.ardour" ] || { echo "ardour7-lua wrote no session" >&2; exit 1; }

# The GUI, on a display of its own: a number no other server holds.
number=$(( 500 + RANDOM % 400 ))
while [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; do number=$(( 500 + RANDOM % 400 )); done
Xvfb ":$number" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${number}" ] && break; sleep 0.05; done
export DISPLAY=":$number"
export LIBGL_ALWAYS_SOFTWARE=1

shot() { import -window root "$WORK/$1.png" 2>/dev/null || true; }
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true; }
click() { xdotool mousemove "$1" "$2" click "${3:-1}"; }
doubleClick() { xdotool mousemove "$1" "$2" click --repeat 2 --delay 80 1; }
EVENTS=$WORK/events
note() { echo "$(date +%s.%N) $1" >>"$EVENTS"; }

ardour "$SESSION/kv.ardour" >"$WORK/ardour.log" 2>&1 &
ARDOUR=$!
for _ in $(seq 120); do
  [ -n "$(window "kv - Ardour")" ] && break
  # The engine's notice that the session was saved with another device.
  [ -n "$(xdotool search --onlyvisible --name "^Ardour$" 2>/dev/null)" ] && xdotool key Return
  sleep 1
done
[ -n "$(window "kv - Ardour")" ] || { shot no-session; echo "Ardour did not open the session (see $WORK)" >&2; KV_KEEP=1; exit 1; }
sleep 5
shot 1-session

# The Mixer, then the plug-in's editor (a double-click on it in Sine's strip), moved to a known place.
EDITOR=""
for _ in 1 2 3 4 5 6; do
  click 1326 73; sleep 2
  doubleClick 332 264
  for _ in $(seq 50); do EDITOR=$(window "Sine: Kinora"); [ -n "$EDITOR" ] && break; sleep 0.2; done
  [ -n "$EDITOR" ] && break
done
[ -n "$EDITOR" ] || { shot no-editor; echo "the plug-in's editor did not open (see $WORK)" >&2; KV_KEEP=1; exit 1; }
xdotool windowmove "$EDITOR" 790 160
sleep 5
shot 2-editor

# Recorded armed (its strip's record button red), should the session have come up without it.
red=$(import -window root -crop 1x1+413+332 -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1)
if [ -n "$red" ] && [ $(( 16#${red:1:2} )) -lt 150 ]; then click 413 332; sleep 1; fi
# Record and roll: the transport bar's record button, then its play button.
click 208 43; sleep 1
click 157 43
note roll
sleep 4
shot 3-rolling

# The preset bar's "next" arrow (the bar's buttons show while the pointer is over it), twice round.
xdotool mousemove 1000 250; sleep 1
for i in $(seq $(( 2 * PRESETS ))); do
  click $(( 790 + 226 )) $(( 160 + 34 + 56 ))
  note preset
  sleep "$SPACING"
done
shot 4-after-presets

# The plug-in's LED in Sine's strip: off and on, three times.
for i in 1 2 3; do
  click 292 264; note bypass-on; sleep "$SPACING"
  click 292 264; note bypass-off; sleep "$SPACING"
done
shot 5-after-bypass

click 180 43                                     # the transport's stop button
note stop
sleep 3
xdotool key ctrl+s
sleep 3
shot 6-stopped

RECORDED=$(ls "$SESSION"/interchange/*/audiofiles/*Recorded*%L.wav 2>/dev/null | head -1 || true)
[ -n "$RECORDED" ] || RECORDED=$(ls "$SESSION"/interchange/*/audiofiles/*Recorded*.wav 2>/dev/null | head -1 || true)
[ -n "$RECORDED" ] || { echo "nothing was recorded (see $WORK)" >&2; KV_KEEP=1; exit 1; }
python3 scripts/ardour-preset-steps.py "$RECORDED" "$EVENTS"
