#!/usr/bin/env bash
# What the standalone program's window costs maximised on a 1920 x 1080 display with the welcome
# preset playing (and stopped): JUCE's standalone window and holder with an audio device paced as a
# card paces it (the bench's BM_StandaloneMaximised), on a private Xvfb with a window manager. Prints
# the process's and its message thread's CPU, the repaints and painted pixels a second, the X
# server's CPU over the same run, and the load average before and after.
#   scripts/standalone-cpu.sh [runs]      KV_REST_SECONDS (default 20) sets each measured window;
#                                         KV_REST_DETAIL=1 lists which components repaint.
# Needs the built benchmarks (./kv bench, or cmake --build build --target KinoraBench), Xvfb and
# matchbox-window-manager.
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH="${KV_BUILD_DIR:-build}/bench/KinoraBench"
[ -x "$BENCH" ] || { echo "No benchmark binary at $BENCH (run ./kv bench first)" >&2; exit 1; }
RUNS=${1:-1}
export KV_REST_SECONDS=${KV_REST_SECONDS:-20}

NUMBER=$(( 500 + RANDOM % 400 ))
while [ -e "/tmp/.X${NUMBER}-lock" ] || [ -e "/tmp/.X11-unix/X${NUMBER}" ]; do NUMBER=$(( 500 + RANDOM % 400 )); done
Xvfb ":$NUMBER" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
XVFB=$!
trap 'kill $WM $XVFB 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$NUMBER" ] && break; sleep 0.1; done
DISPLAY=":$NUMBER" matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
WM=$!
for _ in $(seq 100); do DISPLAY=":$NUMBER" xdotool get_desktop >/dev/null 2>&1 && break; sleep 0.1; done

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
for run in $(seq "$RUNS"); do
  for play in 1 0; do
    echo "--- run $run, play $play, load average $(cut -d' ' -f1-3 /proc/loadavg)"
    before=$(ticks "$XVFB"); start=$(date +%s.%N)
    DISPLAY=":$NUMBER" "$BENCH" --benchmark_filter="StandaloneMaximised/play:$play/" --benchmark_counters_tabular=true 2>&1 \
      | grep -v '^\*\*\*\|^Running\|^Run on\|^CPU Caches\|^  L[0-9]\|^Load Average\|^---*$'
    after=$(ticks "$XVFB"); end=$(date +%s.%N)
    # The X server over the whole run (settling included), as a share of one core.
    awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" \
      'BEGIN { printf "X server: %.1f %% of a core over the run (%.0f s)\n", 100 * t / hz / (e - s), e - s }'
    echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  done
done
