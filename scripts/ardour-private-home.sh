# Sourced by the Ardour 7 scripts: a private HOME and display for one run of Ardour (Debian's `ardour`),
# with the VST3 bundle $BUNDLE installed in the HOME's ~/.vst3 and known to Ardour's plug-in scanner.
# Sets WORK (removed at exit), HOME, DISPLAY and KV_SESSION_DIR.
[ -d "$BUNDLE" ] || { echo "No VST3 at $BUNDLE" >&2; exit 1; }
command -v ardour7-lua >/dev/null || { echo "ardour7-lua is missing: install Debian's ardour" >&2; exit 1; }

WORK=$(mktemp -d /tmp/kv-ardour-XXXXXX)
XVFB=""
cleanup() { [ -z "$XVFB" ] || kill "$XVFB" 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT

export HOME=$WORK/home
mkdir -p "$HOME/.vst3"
cp -r "$BUNDLE" "$HOME/.vst3/"
numberFile=$WORK/display
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 100); do [ -s "$numberFile" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$numberFile" | tr -d '[:space:]')"

# Ardour finds VST3 plug-ins through its scanner's cache, which counts as stale when the bundle looks
# newer than it (the cache's time is kept in whole seconds).
find "$HOME/.vst3" -exec touch -d "@$(( $(date +%s) - 2 ))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/$(basename "$BUNDLE")"
export KV_SESSION_DIR=$WORK/session
