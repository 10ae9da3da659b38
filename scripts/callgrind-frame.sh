#!/usr/bin/env bash
# Instructions per stereo frame of the processing chain at 48 kHz / 512 and / 64, counted by callgrind, so the
# figures hold on a loaded machine:
#   - the default chain: two runs of 100 and 300 blocks, whose difference is exactly 200 blocks, free
#     of start-up and warm-up cost;
#   - the welcome preset playing its path (moving modulation): runs of 100 and 850 blocks, whose
#     difference is one whole pass of the path's four bars at 120 bpm (750 blocks);
#   - default64 and welcome64: the same frames in 64-sample blocks (800 and 2,400, 800 and 6,800 blocks),
#     so that the difference to the 512-sample figures is the cost every block has whatever its length.
#   scripts/callgrind-frame.sh [path/to/KinoraBench] [default|welcome|default64|welcome64 ...]
# KV_CACHE_SIM=1 also simulates the caches (32 KiB 8-way L1 data and instruction caches, a 512 KiB 8-way
# last level, 64-byte lines; KV_CACHE_LL=bytes,ways,line for another) and gives the data reads that miss
# L1 and the last level per stereo frame, the same difference of two runs.
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH=${1:-${KV_BUILD_DIR:-build}/bench/KinoraBench}
shift || true
CASES=${*:-default welcome default64 welcome64}
[ -x "$BENCH" ] || { echo "No benchmark binary at $BENCH (build the KinoraBench target first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
CACHE=()
if [ "${KV_CACHE_SIM:-0}" = 1 ]; then
  CACHE=(--cache-sim=yes --I1=32768,8,64 --D1=32768,8,64 --LL="${KV_CACHE_LL:-524288,8,64}")
fi

# Prints the run's Ir, D1mr and DLmr (the last two 0 without the cache simulation).
counts() {
  local name=$1 blocks=$2 out="$WORK/callgrind.$1.$2"
  valgrind --tool=callgrind "${CACHE[@]}" --callgrind-out-file="$out" \
    "$BENCH" --benchmark_filter="^BM_${name}/$blocks/" >/dev/null 2>"$WORK/valgrind.$name.$blocks.log" \
    || { cat "$WORK/valgrind.$name.$blocks.log" >&2; exit 1; }
  awk '/^events:/ { for (i = 2; i <= NF; ++i) column[$i] = i }
       /^(summary|totals):/ { d1 = column["D1mr"] ? $column["D1mr"] : 0; ll = column["DLmr"] ? $column["DLmr"] : 0
                              print $column["Ir"], d1, ll; exit }' "$out"
}

per_frame() {
  local label=$1 name=$2 short=$3 long=$4 block=$5
  local a b
  a=$(counts "$name" "$short")
  b=$(counts "$name" "$long")
  echo "$label: Ir ($short blocks) ${a%% *}, Ir ($long blocks) ${b%% *}"
  awk -v a="$a" -v b="$b" -v f="$(( (long - short) * block ))" -v l="$label" -v sim="${#CACHE[@]}" \
    'BEGIN { split (a, x, " "); split (b, y, " ")
             printf "%s: instructions per stereo frame: %.1f (%d frames)\n", l, (y[1] - x[1]) / f, f
             if (sim > 0)
               printf "%s: data reads missing L1 / the last level per stereo frame: %.2f / %.3f\n", l, (y[2] - x[2]) / f, (y[3] - x[3]) / f }'
}

for c in $CASES; do
  case "$c" in
    default) per_frame "default chain, 512" WholeChainDefaultFixed 100 300 512 ;;
    welcome) per_frame "welcome preset playing, 512" WholeChainWelcomeFixed 100 850 512 ;;
    default64) per_frame "default chain, 64" WholeChainDefaultFixed64 800 2400 64 ;;
    welcome64) per_frame "welcome preset playing, 64" WholeChainWelcomeFixed64 800 6800 64 ;;
    *) echo "unknown case $c (default, welcome, default64 or welcome64)" >&2; exit 1 ;;
  esac
done
