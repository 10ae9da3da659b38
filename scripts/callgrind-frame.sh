#!/usr/bin/env bash
# Instructions per stereo frame of the default processing chain at 48 kHz / 512, counted by
# callgrind, so the figure holds on a loaded machine. Two runs with 100 and 300 blocks: their
# difference is exactly 200 blocks, free of start-up and warm-up cost.
#   scripts/callgrind-frame.sh [path/to/KinoraBench]
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH=${1:-${KV_BUILD_DIR:-build}/bench/KinoraBench}
[ -x "$BENCH" ] || { echo "No benchmark binary at $BENCH (build the KinoraBench target first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

BLOCK=512
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

instructions() {
  local blocks=$1 out="$WORK/callgrind.$1"
  valgrind --tool=callgrind --callgrind-out-file="$out" \
    "$BENCH" --benchmark_filter="^BM_WholeChainDefaultFixed/$blocks/" >/dev/null 2>"$WORK/valgrind.$blocks.log" \
    || { cat "$WORK/valgrind.$blocks.log" >&2; exit 1; }
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
}

SHORT=$(instructions 100)
LONG=$(instructions 300)
FRAMES=$(( (300 - 100) * BLOCK ))
echo "Ir (100 blocks): $SHORT"
echo "Ir (300 blocks): $LONG"
awk -v a="$SHORT" -v b="$LONG" -v f="$FRAMES" \
  'BEGIN { printf "instructions per stereo frame: %.1f (%d frames)\n", (b - a) / f, f }'
