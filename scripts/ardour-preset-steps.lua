-- Run by scripts/ardour-preset-steps.sh in ardour7-lua: a session on the dummy backend at 48 kHz with two
-- tracks: "Sine", a -12 dBFS 440 Hz sine (Ardour's SinGen) into the built VST3, and "Recorded", armed,
-- whose input is Sine's output. The GUI part of the script rolls it and drives the plug-in.
AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (os.getenv ("KV_SESSION_DIR"), "kv", 48000)
assert (session, "no session")
local function newTrack (name)
  return session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
end
local sineTrack = newTrack ("Sine")
local sine = ARDOUR.LuaAPI.new_luaproc (session, "SinGen")
assert (not sine:isnil (), "no SinGen")
sineTrack:add_processor_by_index (sine, 0, nil, true)
ARDOUR.LuaAPI.set_processor_param (sine, 0, 440)
ARDOUR.LuaAPI.set_processor_param (sine, 1, -12)
local proc = ARDOUR.LuaAPI.new_plugin (session, "Kinora Vastel", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "Kinora Vastel was not found (scan ~/.vst3 first)")
sineTrack:add_processor_by_index (proc, 1, nil, true)
proc:activate ()
sine:activate ()

local recorded = newTrack ("Recorded")
for c = 0, 1 do
  local input = recorded:input ():audio (c)
  input:disconnect_all ()
  assert (input:connect (sineTrack:output ():audio (c):name ()) == 0, "Recorded's input not connected")
end
recorded:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
-- The arming reaches the track in a process cycle: the session is saved after it.
for _ = 1, 50 do
  if recorded:rec_enable_control ():get_value () > 0 then break end
  ARDOUR.LuaAPI.usleep (20000)
end
ARDOUR.LuaAPI.usleep (200000)

session:save_state ("")
close_session ()
print ("session written")
