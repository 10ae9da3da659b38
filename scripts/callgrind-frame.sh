#!/usr/bin/env bash
# Instructions per stereo frame of the processing chain at 48 kHz / 512, counted by callgrind, so the
# figures hold on a loaded machine:
#   - the default chain: two runs of 100 and 300 blocks, whose difference is exactly 200 blocks, free
#     of start-up and warm-up cost;
#   - the welcome preset playing its path (moving modulation): runs of 100 and 850 blocks, whose
#     difference is one whole pass of the path's four bars at 120 bpm (750 blocks).
#   scripts/callgrind-frame.sh [path/to/KinoraBench] [default|welcome ...]
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH=${1:-${KV_BUILD_DIR:-build}/bench/KinoraBench}
shift || true
CASES=${*:-default welcome}
[ -x "$BENCH" ] || { echo "No benchmark binary at $BENCH (build the KinoraBench target first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

BLOCK=512
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

instructions() {
  local name=$1 blocks=$2 out="$WORK/callgrind.$1.$2"
  valgrind --tool=callgrind --callgrind-out-file="$out" \
    "$BENCH" --benchmark_filter="^BM_${name}Fixed/$blocks/" >/dev/null 2>"$WORK/valgrind.$name.$blocks.log" \
    || { cat "$WORK/valgrind.$name.$blocks.log" >&2; exit 1; }
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
}

per_frame() {
  local label=$1 name=$2 short=$3 long=$4
  local a b
  a=$(instructions "$name" "$short")
  b=$(instructions "$name" "$long")
  echo "$label: Ir ($short blocks) $a, Ir ($long blocks) $b"
  awk -v a="$a" -v b="$b" -v f="$(( (long - short) * BLOCK ))" -v l="$label" \
    'BEGIN { printf "%s: instructions per stereo frame: %.1f (%d frames)\n", l, (b - a) / f, f }'
}

for c in $CASES; do
  case "$c" in
    default) per_frame "default chain" WholeChainDefault 100 300 ;;
    welcome) per_frame "welcome preset playing" WholeChainWelcome 100 850 ;;
    *) echo "unknown case $c (default or welcome)" >&2; exit 1 ;;
  esac
done
