#!/usr/bin/env bash
# Renders one Ardour 7 session through the built VST3 four ways and compares the files sample by
# sample: twice with `ardour7-export` (headless), twice with Session > Export in Ardour's GUI on a
# private display (driven with xdotool), and once as a real-time export from the GUI (the session
# played back at the sound card's pace, nothing touched). The session (scripts/ardour-export-session.lua
# and scripts/ardour-session-input.py): 8 s of tone bursts through the plug-in with the welcome preset,
# Delay 1 in ms, feedback 0.5, Time Left / Right automated from 250 ms to 4 s.
#   scripts/ardour-export.sh [path/to/Kinora Vastel.vst3]
# KV_REVERB=0 switches the reverb off, KV_PLAY=0 stops the path, KV_AUTOMATION=0 leaves the times
# unautomated; KV_KEEP=1 keeps the work folder (the renders, screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUNDLE=${1:-build/KinoraVastel_artefacts/Release/VST3/Kinora Vastel.vst3}
[ -d "$BUNDLE" ] || { echo "No VST3 at $BUNDLE" >&2; exit 1; }
for tool in ardour ardour7-lua ardour7-export xdotool Xvfb import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (Debian's ardour, xdotool, xvfb, imagemagick)" >&2; exit 1; }
done
# The GUI exports pick their format by its place in the dialog's list, which holds MP3 formats when
# Ardour finds ffmpeg_harvid (Debian's harvid, one of ardour's recommends); the clicks expect the list
# without them.
if command -v ffmpeg_harvid >/dev/null; then
  echo "ffmpeg_harvid is installed, so Ardour's export dialog lists other formats than this script clicks;" \
       "install ardour with --no-install-recommends or remove harvid" >&2
  exit 1
fi

WORK=$(mktemp -d /tmp/kv-ardour-export-XXXXXX)
XVFB="" ARDOUR=""
cleanup() {
  [ -z "$ARDOUR" ] || kill "$ARDOUR" 2>/dev/null || true
  [ -z "$XVFB" ] || kill "$XVFB" 2>/dev/null || true
  if [ "${KV_KEEP:-0}" = 1 ]; then echo "Kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

export HOME=$WORK/home
source scripts/ardour-gui-home.sh

SESSION=$WORK/session
echo "Writing the session..."
KV_SESSION_DIR=$SESSION timeout 120 ardour7-lua scripts/ardour-export-session.lua 2>&1 | grep -E "written|Error" || true
[ -f "$SESSION/kv.ardour" ] || { echo "ardour7-lua wrote no session" >&2; exit 1; }
python3 scripts/ardour-session-input.py "$SESSION" kv 8
cp "$SESSION/kv.ardour" "$WORK/kv.ardour.orig"

# A render shorter than the session failed; ardour7-export now and then writes an empty file.
full_length() { [ -f "$1" ] && [ "$(stat -c %s "$1")" -gt 3000000 ]; }

for i in 1 2; do
  echo "Headless export $i..."
  for attempt in 1 2 3; do
    cp "$WORK/kv.ardour.orig" "$SESSION/kv.ardour"
    timeout 300 ardour7-export -b float -o "$WORK/headless$i.wav" "$SESSION" kv >/dev/null 2>&1 || true
    full_length "$WORK/headless$i.wav" && break
  done
done

# The GUI, on a display of its own: a number no other server holds.
number=$(( 500 + RANDOM % 400 ))
while [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; do number=$(( 500 + RANDOM % 400 )); done
Xvfb ":$number" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${number}" ] && break; sleep 0.05; done
export DISPLAY=":$number"
export LIBGL_ALWAYS_SOFTWARE=1

shot() { import -window root "$WORK/$1.png" 2>/dev/null || true; }
window() { xdotool search --name "$1" 2>/dev/null | head -n1; }
# Waits up to $2 seconds for a window named $1; any other dialog in the way is answered with Return.
wait_window() {
  local name=$1 seconds=$2
  for _ in $(seq $(( seconds * 2 ))); do
    [ -n "$(window "$name")" ] && return 0
    sleep 0.5
  done
  shot "missing-$(echo "$name" | tr -cd 'a-zA-Z')"
  echo "no window \"$name\" after $seconds s (see the screenshot in $WORK)" >&2
  return 1
}
click_in() { # window id, x, y relative to its top-left
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $(( X + $2 )) $(( Y + $3 )) click 1
  sleep 0.8
}

# GUI exports: the dialog's file goes to the session's export folder as session.wav.
gui_export() {
  local out=$1 first=$2 realtime=$3
  rm -f "$SESSION/export/"*.wav
  local main
  main=$(window "kv - Ardour")
  # Keyboard focus on the editor without moving the playhead: the empty canvas below the tracks.
  click_in "$main" 1300 700
  xdotool key alt+e
  wait_window "^Export$" 20
  local dialog
  dialog=$(window "^Export$")
  sleep 1
  if [ "$first" = 1 ]; then
    # Format: "BWAV 32float Export" (the list opens with "Wav (Tagged)" over the box, six rows below it).
    click_in "$dialog" 384 152
    click_in "$dialog" 183 19
  fi
  if [ "$realtime" = 1 ]; then
    click_in "$dialog" 118 25   # the Time Span page
    click_in "$dialog" 408 49   # Realtime Export
  fi
  shot "export-dialog-$(basename "$out" .wav)"
  click_in "$dialog" 824 415    # Export
  for _ in $(seq 120); do
    sleep 1
    [ -z "$(window "^Export$")" ] && [ -z "$(xdotool search --name "Export Progress" 2>/dev/null)" ] && full_length "$SESSION/export/session.wav" && break
  done
  sleep 2
  shot "after-$(basename "$out" .wav)"
  full_length "$SESSION/export/session.wav" || { echo "the GUI export wrote no file (see $WORK)" >&2; return 1; }
  cp "$SESSION/export/session.wav" "$out"
}

cp "$WORK/kv.ardour.orig" "$SESSION/kv.ardour"
echo "Ardour's GUI on $DISPLAY..."
ardour "$SESSION/kv.ardour" >"$WORK/ardour.log" 2>&1 &
ARDOUR=$!
for _ in $(seq 120); do
  [ -n "$(window "kv - Ardour")" ] && break
  # The engine's notice that the session was saved with another device.
  [ -n "$(xdotool search --name "^Ardour$" 2>/dev/null)" ] && xdotool key Return
  sleep 1
done
wait_window "kv - Ardour" 5
sleep 5
shot session
echo "GUI export 1..."
gui_export "$WORK/gui1.wav" 1 0
echo "GUI export 2..."
gui_export "$WORK/gui2.wav" 0 0
echo "GUI real-time export..."
gui_export "$WORK/realtime.wav" 0 1

echo
for pair in "headless1 headless2" "gui1 gui2" "headless1 gui1" "gui1 realtime"; do
  set -- $pair
  python3 scripts/wav-compare.py "$WORK/$1.wav" "$WORK/$2.wav" || true
done
