-- Run by scripts/ardour-own-changes.sh in ardour7-lua: a session on the dummy backend, one track with
-- the built VST3 and no editor. Arming the recording resets its trims in the plug-in; this prints how
-- long after the arming Ardour shows the reset trims, three times.
AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (os.getenv ("KV_SESSION_DIR"), "kv", 48000)
assert (session, "no session")
local track = session:new_audio_track (2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local proc = ARDOUR.LuaAPI.new_plugin (session, "Kinora Vastel", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "Kinora Vastel was not found (scan ~/.vst3 first)")
track:add_processor_by_index (proc, 0, nil, true)
local plugin = proc:to_insert ():plugin (0)

local function find (label)
  for i = 0, plugin:parameter_count () - 1 do
    if plugin:parameter_label (i) == label then return i end
  end
  error ("no parameter " .. label)
end
local trimStart = find ("Timeline - Recording Start")
local trimEnd = find ("Timeline - Recording End")
local arm = find ("Timeline - Recording")

local function get (i) return ARDOUR.LuaAPI.get_processor_param (proc, i) end
local function set (i, value) ARDOUR.LuaAPI.set_processor_param (proc, i, value) end

for round = 1, 3 do
  set (arm, 0)
  set (trimStart, 0.3)
  set (trimEnd, 0.6)
  ARDOUR.LuaAPI.usleep (300000) -- a few process cycles take the values to the plug-in
  local before = string.format ("%.2f %.2f", get (trimStart), get (trimEnd))
  local start = ARDOUR.LuaAPI.monotonic_time ()
  set (arm, 1)
  local ms = nil
  while (ARDOUR.LuaAPI.monotonic_time () - start) < 3000000 do
    if get (trimStart) == 0 and get (trimEnd) == 1 then
      ms = (ARDOUR.LuaAPI.monotonic_time () - start) / 1000
      break
    end
    ARDOUR.LuaAPI.usleep (2000)
  end
  if ms then
    print (string.format ("round %d: trims %s before arming, 0.00 1.00 shown %.0f ms after it", round, before, ms))
  else
    print (string.format ("round %d: trims %s before arming, still %.2f %.2f 3 s after it", round, before, get (trimStart), get (trimEnd)))
  end
end
session:save_state ("")
close_session ()
