# Sourced by the scripts that drive Ardour 7's window (Debian's `ardour`): fills $HOME (already private)
# with the VST3 bundle $BUNDLE, known to Ardour's plug-in scanner, and Ardour's own settings: past the
# first-run wizard and the nags, the dummy backend at 48 kHz / 512 started without asking.
mkdir -p "$HOME/.vst3" "$HOME/.config/ardour7"
cp -r "$BUNDLE" "$HOME/.vst3/"
touch "$HOME/.config/ardour7/.a7" "$HOME/.config/ardour7/.nevernag"
cat > "$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="512" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
# Ardour finds VST3 plug-ins through its scanner's cache, which counts as stale when the bundle looks
# newer than it (the cache's time is kept in whole seconds).
find "$HOME/.vst3" -exec touch -d "@$(( $(date +%s) - 2 ))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/$(basename "$BUNDLE")"
