#!/usr/bin/env bash
# Records the reference renders' summaries and bits (tests/data/chain-output-reference.txt and
# output-residual-reference.txt) from the built test binaries, on every dispatch path this processor
# runs: KV_SIMD=sse2, avx and avx2, then unset (the widest). The clang build that ./kv rtsan makes is
# recorded too where it exists (it holds ChainOutput only). Re-record only with a commit that says why.
#   scripts/record-output-references.sh [path/to/KinoraTests ...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  BINARIES=("$@")
else
  BINARIES=()
  for b in "${KV_RTSAN_BUILD_DIR:-build-rtsan}/tests/KinoraTests" "${KV_BUILD_DIR:-build}/tests/KinoraTests"; do
    [ -x "$b" ] && BINARIES+=("$b")
  done
fi
[ ${#BINARIES[@]} -gt 0 ] || { echo "No test binary (build the KinoraTests target first)" >&2; exit 1; }
FILTER='Settings/ChainOutput.*:MovingSettings/OutputResidual.*'

# One process per path and binary, one after another: each run rewrites the files in place. The
# summaries are last written by the widest path of the last binary.
for binary in "${BINARIES[@]}"; do
  for ceiling in sse2 avx avx2 ""; do
    echo "== $binary, KV_SIMD=${ceiling:-unset}"
    env ${ceiling:+KV_SIMD=$ceiling} KV_WRITE_OUTPUT_REFERENCE=1 "$binary" --gtest_filter="$FILTER" --gtest_brief=1
  done
done
git diff --stat -- tests/data
