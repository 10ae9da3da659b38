-- Run by scripts/ardour-preset-load.sh in ardour7-lua: a session on the dummy backend, one track with
-- the built VST3, an Ardour preset of it saved and loaded twice. Prints what Ardour shows of "General -
-- Input Gain" after each load; a plug-in that calls the host back from inside the load hangs here.
local gain = 41 -- "General - Input Gain"
AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (os.getenv ("KV_SESSION_DIR"), "kv", 48000)
assert (session, "no session")
local track = session:new_audio_track (2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local proc = ARDOUR.LuaAPI.new_plugin (session, "Kinora Vastel", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "Kinora Vastel was not found (scan ~/.vst3 first)")
track:add_processor_by_index (proc, 0, nil, true)
local plugin = proc:to_insert ():plugin (0)
assert (plugin:parameter_label (gain) == "General - Input Gain", "unexpected parameter " .. plugin:parameter_label (gain))

local function set (value)
  ARDOUR.LuaAPI.set_processor_param (proc, gain, value)
  ARDOUR.LuaAPI.usleep (300000) -- a few process cycles take the value to the plug-in
end

set (0.25)
plugin:save_preset ("kv-preset-load")
local preset = plugin:preset_by_label ("kv-preset-load")
assert (preset and preset.valid, "the preset was not saved")
for _, before in ipairs ({ 0.75, 0.5 }) do
  set (before)
  local start = ARDOUR.LuaAPI.monotonic_time ()
  io.stdout:write (string.format ("loading the preset (input gain %.2f now)... ", before))
  io.stdout:flush ()
  local loaded = plugin:load_preset (preset)
  local ms = (ARDOUR.LuaAPI.monotonic_time () - start) / 1000
  ARDOUR.LuaAPI.usleep (300000)
  print (string.format ("returned %s after %.1f ms; input gain %.2f (saved 0.25)", tostring (loaded), ms,
                        ARDOUR.LuaAPI.get_processor_param (proc, gain)))
end
session:save_state ("")
close_session ()
