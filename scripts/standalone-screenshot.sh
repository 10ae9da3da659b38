#!/usr/bin/env bash
# A screenshot of the standalone program as a user first sees it, with a page of the advanced panel
# open: a private HOME whose standalone settings hold a state with the page switched on, a virtual
# display with a window manager, then `import -window root`.
#   scripts/standalone-screenshot.sh [effects|pathcursor|none] [output.png]
# Needs the built standalone (./kv build), xvfb, matchbox-window-manager and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
PAGE=${1:-effects}
OUT=${2:-${KV_BUILD_DIR:-build}/tests/artefacts/standalone-$PAGE.png}
APP="${KV_BUILD_DIR:-build}/KinoraVastel_artefacts/Release/Standalone/Kinora Vastel"
[ -x "$APP" ] || { echo "No standalone at $APP (run ./kv build first)" >&2; exit 1; }
command -v import >/dev/null || { echo "imagemagick is not installed" >&2; exit 1; }

WORK=$(mktemp -d)
mkdir -p "$WORK/.config" "$(dirname "$OUT")"

# The plug-in state as the standalone stores it: JUCE's binary XML wrapper, in JUCE's own base64.
python3 - "$PAGE" "$WORK/.config/Kinora Vastel.settings" <<'PY'
import struct, sys
page, path = sys.argv[1], sys.argv[2]
effects, path_cursor = int(page == "effects"), int(page == "pathcursor")
xml = ('<?xml version="1.0" encoding="UTF-8"?>'
       f'<KinoraVastel scale_fac_id="1.0"><NonAudioParameters generalaudioPanel="{effects}" '
       f'generalhexPanel="{path_cursor}"/></KinoraVastel>').encode() + b"\0"
data = struct.pack("<II", 0x21324356, len(xml) - 1) + xml
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(data, "little")
chars = "".join(table[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))
with open(path, "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
            f'  <VALUE name="filterState" val="{len(data)}.{chars}"/>\n</PROPERTIES>\n')
PY

DISPLAY_NUMBER=$(( 500 + RANDOM % 400 ))
Xvfb ":$DISPLAY_NUMBER" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill $APP_PID $WM $XVFB 2>/dev/null || true; rm -rf "$WORK"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.1; done
DISPLAY=":$DISPLAY_NUMBER" matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
WM=$!
sleep 0.5

HOME="$WORK" XDG_CONFIG_HOME="$WORK/.config" DISPLAY=":$DISPLAY_NUMBER" "$APP" >"$WORK/app.log" 2>&1 &
APP_PID=$!
sleep "${KV_SCREENSHOT_WAIT:-8}"
DISPLAY=":$DISPLAY_NUMBER" import -window root "$OUT"
echo "$OUT"
