#!/usr/bin/env bash
# The hosted cost harness (bench/host): the built VST3 and Debian's Dragonfly Hall (LV2) side by side
# in one host process, each on X servers of its own: one with GLX (Mesa renders OpenGL in software)
# and one without. Run through `./kv hostbench`, which installs and builds what it needs first.
#   scripts/hostbench.sh [editor|process|memory|frames|idle|all] [harness options, e.g. --window 20]
# editor:  the editor's cost with audio running (both displays) beside an empty JUCE window of its
#          size (the floor of any JUCE window), its first full paint, the audio thread's page faults
#          after the first editor, and the pictures of each first full paint in build/hostbench/.
# process: interleaved rounds of processing (default chain, welcome preset playing and with the transport
#          stopped, Dragonfly Hall), ns per stereo frame and ratios to Dragonfly Hall; --block N and
#          --rate HZ for other block sizes and rates.
# memory:  resident memory per extra instance at 44.1, 48 and 96 kHz, 16 instances at 48 kHz,
#          construct + prepare CPU time and a re-prepare at another rate.
# frames:  instructions per stereo frame counted by callgrind over one 4-bar loop of the welcome
#          path (750 blocks of 512 at 48 kHz), for Kinora Vastel's default chain, its welcome preset
#          playing, and Dragonfly Hall.
# idle:    no editor: the wake-ups and CPU time of the plug-in's own threads for one instance and for
#          16, and the process's CPU time outside the audio thread over the host alone.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${KV_BUILD_DIR:-$ROOT/build}
HARNESS="$BUILD/bench/KinoraHostBench_artefacts/Release/KinoraHostBench"
export KV_VST3_BUNDLE="$BUILD/KinoraVastel_artefacts/Release/VST3/Kinora Vastel.vst3"
[ -x "$HARNESS" ] || { echo "No harness at $HARNESS (build the KinoraHostBench target first)" >&2; exit 1; }
[ -d "$KV_VST3_BUNDLE" ] || { echo "No VST3 at $KV_VST3_BUNDLE" >&2; exit 1; }

WHAT=${1:-all}
[ $# -gt 0 ] && shift
OUT="$BUILD/hostbench"
mkdir -p "$OUT"

SERVERS=()
cleanup() {
  for pid in "${SERVERS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${SERVERS[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Starts an X server of our own on a free display number (Xvfb picks it and tells us), with its
# extra arguments; sets DISPLAY_STARTED and SERVER_STARTED.
start_display() {
  local numberFile
  numberFile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp "$@" 3>"$numberFile" >/dev/null 2>&1 &
  SERVER_STARTED=$!
  SERVERS+=("$SERVER_STARTED")
  for _ in $(seq 100); do [ -s "$numberFile" ] && break; sleep 0.05; done
  DISPLAY_STARTED=":$(head -n1 "$numberFile" | tr -d '[:space:]')"
  rm -f "$numberFile"
  [ "$DISPLAY_STARTED" != ":" ] || { echo "Xvfb did not start" >&2; exit 1; }
}

run_on_display() {
  local label=$1; shift
  local extension=()
  [ "$label" = "no GLX" ] && extension=(-extension GLX)
  start_display "${extension[@]}"
  DISPLAY=$DISPLAY_STARTED KV_XSERVER_PID=$SERVER_STARTED "$HARNESS" "$@" --display-label "$label"
}

editor() {
  run_on_display "GLX (Mesa llvmpipe)" editor --pictures "$OUT" "$@"
  run_on_display "no GLX" editor --pictures "$OUT" "$@"
}

process() {
  start_display
  DISPLAY=$DISPLAY_STARTED "$HARNESS" process "$@"
}

memory() {
  start_display
  echo
  echo "### Memory and start-up, 512-sample blocks, each instance prepared and fed a second of noise"
  echo
  echo "| Plug-in | Rate | Instances | First instance (MiB) | Per extra instance (MiB) | Process resident (MiB) | First construct + prepare (ms CPU) | Later ones, median (ms CPU) | Re-prepare (ms CPU) |"
  echo "|---|---|---|---|---|---|---|---|---|"
  for peer in kinora-default kinora-welcome dragonfly-hall; do
    for rate in 44100 48000 96000; do
      DISPLAY=$DISPLAY_STARTED "$HARNESS" memory --peer "$peer" --rate "$rate" --instances 4 "$@" 2>/dev/null
    done
    DISPLAY=$DISPLAY_STARTED "$HARNESS" memory --peer "$peer" --rate 48000 --instances 16 "$@" 2>/dev/null
  done
}

frames() {
  command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
  start_display
  local blocks=750
  echo
  echo "### Instructions per stereo frame (callgrind, $blocks blocks of 512 at 48 kHz after a second of warm-up)"
  echo
  echo "| Plug-in | Instructions per stereo frame |"
  echo "|---|---|"
  for peer in kinora-default kinora-welcome dragonfly-hall; do
    local out="$OUT/callgrind.$peer"
    rm -f "$out"*
    DISPLAY=$DISPLAY_STARTED valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no \
      --toggle-collect='hostbench::measureFrames*' --callgrind-out-file="$out" \
      "$HARNESS" frames --peer "$peer" --blocks "$blocks" "$@" >/dev/null 2>"$out.log" \
      || { cat "$out.log" >&2; exit 1; }
    # Collection runs only inside the measured function, so the totals, not the summary of the
    # start, hold the count.
    awk -v peer="$peer" -v frames=$((blocks * 512)) '/^totals:/ { printf "| %s | %.1f |\n", peer, $2 / frames; exit }' "$out"
  done
}

idle() {
  start_display
  DISPLAY=$DISPLAY_STARTED "$HARNESS" idle "$@"
}

case "$WHAT" in
  editor) editor "$@" ;;
  idle) idle "$@" ;;
  process) process "$@" ;;
  memory) memory "$@" ;;
  frames) frames "$@" ;;
  all) process; frames; memory; idle; editor "$@" ;;
  *) sed -n '2,18p' "$0"; exit 2 ;;
esac
