#!/usr/bin/env bash
# Removes an instance of the built VST3 with its editor on the screen, in Ardour 7's GUI (Debian's
# `ardour`) on a private display and HOME, while the transport rolls, and shows whether the other
# instance's editor is still served: two tracks ("Kept", "Removed"), each a sine into the plug-in; Kept's
# editor opened and closed (Ardour hides the window and keeps the view attached), Removed's editor opened,
# Removed's plug-in deleted from its mixer strip, Kept's editor opened again, then its preset bar's "next
# preset" clicked. Prints the JUCE timer thread's wake-ups a second at each step and keeps a screenshot
# of each step in the output folder (look at them: 3-kept-shown-again.png must show the editor).
#   scripts/ardour-remove-instance.sh [path/to/Kinora Vastel.vst3] [output folder]
# The clicks are at fixed places of Ardour 7.3's windows on a 1600x1000 screen.
set -euo pipefail
cd "$(dirname "$0")/.."
BUNDLE=${1:-build/KinoraVastel_artefacts/Release/VST3/Kinora Vastel.vst3}
OUT=${2:-build/ardour-remove-instance}
[ -d "$BUNDLE" ] || { echo "No VST3 at $BUNDLE" >&2; exit 1; }
command -v ardour >/dev/null || { echo "ardour is missing: install Debian's ardour" >&2; exit 1; }
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

WORK=$(mktemp -d /tmp/kv-ardour-XXXXXX)
XVFB="" ARDOUR=""
cleanup() {
  [ -z "$ARDOUR" ] || kill "$ARDOUR" 2>/dev/null || true
  [ -z "$ARDOUR" ] || wait "$ARDOUR" 2>/dev/null || true
  [ -z "$XVFB" ] || kill "$XVFB" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

export HOME=$WORK/home
mkdir -p "$HOME/.vst3" "$HOME/.config/ardour7"
cp -r "$BUNDLE" "$HOME/.vst3/"
# No first-run wizard; the dummy backend listed.
touch "$HOME/.config/ardour7/.a7"
cat > "$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF
number=$(( 500 + RANDOM % 400 ))
while [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; do number=$(( 500 + RANDOM % 400 )); done
Xvfb ":$number" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
export DISPLAY=":$number"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done

find "$HOME/.vst3" -exec touch -d "@$(( $(date +%s) - 2 ))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/$(basename "$BUNDLE")"
export KV_SESSION_DIR=$WORK/session
timeout 120 ardour7-lua scripts/ardour-remove-instance.lua 2>/dev/null | grep -v '^\[Info\]' >/dev/null

LIBGL_ALWAYS_SOFTWARE=1 ardour "$WORK/session/kv.ardour" >"$OUT/ardour.log" 2>&1 &
ARDOUR=$!

shot() { sleep "${2:-1}"; import -window root "$OUT/$1.png"; }
click() { xdotool mousemove "$1" "$2" click "${3:-1}"; }
doubleClick() { xdotool mousemove "$1" "$2" click --repeat 2 --delay 80 1; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
waitFor() { # a visible window whose name matches, within $2 s
  for _ in $(seq $(( ${2:-60} * 5 ))); do [ -n "$(visible "$1")" ] && return 0; sleep 0.2; done
  echo "no window \"$1\" (see $OUT)" >&2; shot timeout 0; exit 1
}
openEditor() { # double-clicks the plug-in in the strip until its window shows (a loaded machine is slow)
  for _ in 1 2 3 4 5 6; do
    click 1326 73; sleep 2                         # the Mixer
    doubleClick "$2" 264
    for _ in $(seq 100); do [ -n "$(visible "$1")" ] && return 0; sleep 0.2; done
  done
  waitFor "$1" 1
}
wakeups() { # the plug-in's JUCE timer thread, wake-ups a second over $1 s
  local task a b
  task=$(for t in /proc/$ARDOUR/task/*; do [ "$(cat "$t/comm")" = "JUCE Timer" ] && basename "$t"; done | head -1)
  [ -n "$task" ] || { echo "no JUCE timer thread"; return; }
  a=$(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$ARDOUR/task/$task/status"); sleep "$1"
  b=$(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$ARDOUR/task/$task/status")
  echo "$(( (b - a) / $1 )) timer wake-ups a second"
}

# The session was made on another engine: Ardour says so, then asks for one.
for _ in $(seq 300); do
  [ -n "$(visible "Audio/MIDI Setup")" ] && break
  [ -n "$(xdotool search --onlyvisible --class ardour 2>/dev/null | head -1)" ] && xdotool key Return
  sleep 0.2
done
waitFor "Audio/MIDI Setup"
sleep 1
click 806 358; sleep 1; click 790 403; sleep 1   # Audio System: None (Dummy)
click 815 478; sleep 1; click 782 456; sleep 1   # Buffer Size: 512 samples
click 1022 660                                   # Start
for _ in $(seq 300); do [ -z "$(visible "Audio/MIDI Setup")" ] && break; sleep 0.2; done
sleep 5

openEditor "Kept: Kinora" 332                    # Kept's editor, then closed (hidden)
xdotool windowmove "$(visible "Kept: Kinora")" 790 160
shot 1-kept-open 5
doubleClick 332 264; sleep 2
click 157 43; sleep 1                            # roll
openEditor "Removed: Kinora" 441                 # Removed's editor
xdotool windowmove "$(visible "Removed: Kinora")" 790 160
shot 2-removed-open 5
echo "Removed's editor open: $(wakeups 3)"
click 441 264 3; sleep 1.5; click 481 654        # Removed's plug-in: Delete
for _ in $(seq 100); do [ -z "$(visible "Removed: Kinora")" ] && break; sleep 0.2; done
sleep 2
echo "Removed deleted, no editor shown: $(wakeups 3)"
openEditor "Kept: Kinora" 332                    # Kept's editor again
shot 3-kept-shown-again 5
echo "Kept's editor shown again: $(wakeups 5)"
xdotool mousemove 1000 250; sleep 1              # its preset bar (its buttons show under the pointer)
click $(( 790 + 226 )) $(( 160 + 34 + 56 ))      # and its "next preset"
shot 4-kept-next-preset 3
echo "after the preset bar's next preset: $(wakeups 3)"
echo "screenshots in $OUT"
