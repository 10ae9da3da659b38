#!/usr/bin/env bash
# How soon the editor answers the display's real pointer: the test EditorResponseWindow (hover and
# drag, with and without GLX, in JUCE's VST3 host and in the standalone program), with its figures
# held to the budget: a median under 50 ms and every try under 150 ms. The test itself only requires
# every try to be answered, since a loaded machine stretches the times; run this on a quiet machine,
# after ./kv build.
#   scripts/editor-response.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${KV_BUILD_DIR:-build}
[ -f "$BUILD/CTestTestfile.cmake" ] || { echo "No build in $BUILD (run ./kv build first)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (./kv setup installs it)" >&2; exit 1; }

cd "$BUILD"
KV_EDITOR_RESPONSE_BUDGET=1 ctest --output-on-failure --timeout 900 -V -R '^EditorResponseWindow\.HoverAndDrag' \
  | grep -E '^[0-9]+: (GLX|no GLX)|Failure|Expected|Which is|tests passed|tests failed'
