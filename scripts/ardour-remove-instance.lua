-- Run by scripts/ardour-remove-instance.sh in ardour7-lua: a session on the dummy backend with two tracks,
-- "Kept" and "Removed", each a sine (Ardour's SinGen) into the built VST3, armed to record the sine
-- through the plug-in. The GUI part of the script opens it.
AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (os.getenv ("KV_SESSION_DIR"), "kv", 48000)
assert (session, "no session")
for i, name in ipairs ({ "Kept", "Removed" }) do
  local track = session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
  local sine = ARDOUR.LuaAPI.new_luaproc (session, "SinGen")
  assert (not sine:isnil (), "no SinGen")
  track:add_processor_by_index (sine, 0, nil, true)
  local proc = ARDOUR.LuaAPI.new_plugin (session, "Kinora Vastel", ARDOUR.PluginType.VST3, "")
  assert (not proc:isnil (), "Kinora Vastel was not found (scan ~/.vst3 first)")
  track:add_processor_by_index (proc, 1, nil, true)
  proc:activate ()
  sine:activate ()
end
session:save_state ("")
close_session ()
print ("session made")
