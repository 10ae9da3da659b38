#!/usr/bin/env bash
# Instructions of the worst single blocks, counted by callgrind so that the figures hold on a loaded
# machine: the blocks after a state load and after a preset load, the block where a reversed delay
# crosses a chunk boundary (with the same time, right after a time change, and right after a second
# time change that follows the first at once), the blocks of a time swept on a reversed delay, the
# blocks of a routing change and the blocks in which both delays move into longer memory (their times
# turned far past it: the memory taken, the history copied a piece per block, the change-over) and
# back into shorter memory (their times held short until the memory goes back), and the blocks in which
# both re-pitched delays' times drop from 5 s, their history full, to 1 ms, and the blocks of the
# whole effect, then its delay and reverb sections, switched off and on, and of every destination
# given a modulator and then none, at 64 and 512 samples and 48 kHz.
#
# Each BM_WorstBlockCounted benchmark runs, twice, a window of blocks without the event and then a
# window of the same length that starts with it. Every one of those blocks runs through the function
# kvMeasuredBlock; callgrind collects inside it only and dumps its count at each exit, so each dump
# holds exactly one block. The script prints, per event and block size, the slowest block of the
# event windows beside the mean and slowest block of the steady windows.
#
# Time: instructions x nanoseconds per instruction of the steady default chain at 512 samples,
# where ns/instruction = the fastest of five wall-clock runs of BM_WholeChainDefault/512
# (ns_per_frame) / the instructions per frame of the steady default blocks counted here. Set
# KV_NS_PER_INSTRUCTION to use a figure of your own instead. Memory-bound work (large clears)
# takes longer per instruction than the chain does, so treat those times as a lower bound.
#   scripts/callgrind-worst-block.sh [path/to/KinoraBench] [event ...]
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH=${1:-${KV_BUILD_DIR:-build}/bench/KinoraBench}
shift || true
EVENTS=${*:-stateLoad presetLoad reverseChunk reverseCut reverseRecut reverseSweep routingChange ringGrowth ringShrink timeDrop globalSwitch sectionSwitch sourceAssign}
[ -x "$BENCH" ] || { echo "No benchmark binary at $BENCH (build the KinoraBench target first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# One line per block, in order: its instruction count.
count_blocks() {
  local name=$1 dir="$WORK/$1"
  mkdir -p "$dir"
  valgrind --tool=callgrind --callgrind-out-file="$dir/cg" --collect-atstart=no \
    --toggle-collect=kvMeasuredBlock --dump-after=kvMeasuredBlock \
    "$BENCH" --benchmark_filter="^BM_WorstBlockCounted/$name/" --benchmark_format=json \
    >"$dir/bench.json" 2>"$dir/valgrind.log" || { cat "$dir/valgrind.log" >&2; exit 1; }
  for f in $(ls "$dir"/cg.* | sed 's/.*\.//' | sort -n); do
    awk '/^desc: Trigger:/ { t = $0 } /^totals:/ { if (t ~ /kvMeasuredBlock/) print $2 }' "$dir/cg.$f"
  done
}

window_of() {
  awk -F': ' '/"window_blocks"/ { gsub(/[ ,]/, "", $2); printf "%d\n", $2; exit }' "$WORK/$1/bench.json"
}

declare -A RESULT
STEADY_512=""
for event in $EVENTS; do
  for block in 64 512; do
    name="$event/$block"
    count_blocks "$name" >"$WORK/$event.$block.txt"
    window=$(window_of "$name")
    # Windows alternate: steady, event, steady, event.
    RESULT[$name]=$(awk -v w="$window" '
      { k = int((NR - 1) / w); i = (NR - 1) % w
        if (k % 2 == 0) { s += $1; n++; if ($1 > smax) smax = $1 }
        else { if ($1 > emax) { emax = $1; at = i }; if (i == 0 && $1 > first) first = $1 } }
      END { printf "%d %d %d %d %d %d", emax, at, s / n, smax, w, first }' "$WORK/$event.$block.txt")
    if [ "$event" = stateLoad ] && [ "$block" = 512 ]; then
      # The first steady window runs the default chain.
      STEADY_512=$(awk -v w="$window" 'NR <= w { s += $1 } END { printf "%.1f", s / w / 512 }' "$WORK/$event.$block.txt")
    fi
  done
done

if [ -n "${KV_NS_PER_INSTRUCTION:-}" ]; then
  NS=$KV_NS_PER_INSTRUCTION
  echo "ns per instruction: $NS (given)"
else
  [ -n "$STEADY_512" ] || STEADY_512=$(count_blocks stateLoad/512 | awk 'NR <= 12' | awk '{ s += $1 } END { printf "%.1f", s / NR / 512 }')
  NS_FRAME=$("$BENCH" --benchmark_filter='^BM_WholeChainDefault/512' --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null \
    | awk -F': ' '/"run_type": "iteration"/ { it = 1 } /"run_type": "aggregate"/ { it = 0 }
                  it && /"ns_per_frame"/ { gsub(/[ ,]/, "", $2); v = $2 + 0; if (m == "" || v < m) m = v } END { print m }')
  # The counter is a rate inverted: seconds per frame.
  NS=$(awk -v a="$NS_FRAME" -v b="$STEADY_512" 'BEGIN { printf "%.4f", a * 1e9 / b }')
  NS_FRAME=$(awk -v a="$NS_FRAME" 'BEGIN { printf "%.0f", a * 1e9 }')
  echo "ns per instruction: $NS (default chain: $NS_FRAME ns per frame, fastest of 5 runs / $STEADY_512 instructions per frame)"
fi

printf '%-14s %5s %12s %12s %5s %12s %12s %7s %9s %9s %8s\n' \
  event block first_block worst_block at steady_mean steady_worst ratio worst_us block_us of_block
for event in $EVENTS; do
  for block in 64 512; do
    read -r emax at smean smax w first <<<"${RESULT[$event/$block]}"
    awk -v e="$event" -v b="$block" -v first="$first" -v emax="$emax" -v at="$at" -v sm="$smean" -v sx="$smax" -v ns="$NS" 'BEGIN {
      us = emax * ns / 1000; dur = b / 48000 * 1e6
      printf "%-14s %5d %12d %12d %5d %12d %12d %7.2f %9.1f %9.1f %7.1f%%\n", e, b, first, emax, at, sm, sx, emax / sm, us, dur, 100 * us / dur }'
  done
done
echo "first_block: the block right after the event; worst_block: the slowest of its window, at index 'at'."
echo "ratio: worst_block / steady_mean; worst_us: worst_block x ns per instruction."
echo "Goal: every block within a quarter of its own duration: 333 us at 64 samples, 2667 us at 512."
