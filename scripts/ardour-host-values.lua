-- Run by scripts/ardour-host-values.sh in ardour7-lua, one step a run (KV_STEP), on the dummy backend:
--   fresh   a new session (KV_SESSION_DIR) with the built VST3 on a track; the engine runs 1.5 s, the
--           session is saved, then an Ardour preset "kv-host-values" of the instance (the shell script
--           puts the session's state chunk into its file).
--   probe   a session of its own (KV_PROBE_DIR), a new instance that loads that preset: Ardour reads
--           every value from the plug-in's edit controller once the state is loaded.
--   reload  loads the fresh session; the engine runs 3 s; Ardour's values are read and snapshot
--           "reloaded" is saved.
--   write   loads the fresh session again; the engine runs 3 s; "General - General Dry/Wet" is set
--           through the insert's control, as a control surface does, to 0.1 and then to 0.3, each read
--           back at once and every 100 ms for 1 s; snapshot "written".
-- Prints lines the shell script parses: "value <index> <value>", "readback <written> <ms> <value>".
local step = os.getenv ("KV_STEP")
local drywet = "General - General Dry/Wet"

AudioEngine:set_backend ("None (Dummy)", "", "")

local function add_instance (session)
  local track = session:new_audio_track (2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
  local proc = ARDOUR.LuaAPI.new_plugin (session, "Kinora Vastel", ARDOUR.PluginType.VST3, "")
  assert (not proc:isnil (), "Kinora Vastel was not found (scan ~/.vst3 first)")
  track:add_processor_by_index (proc, 0, nil, true)
  return proc
end

local function find_instance (session)
  for route in session:get_routes ():iter () do
    local i = 0
    while true do
      local proc = route:nth_plugin (i)
      if proc:isnil () then break end
      if proc:display_name () == "Kinora Vastel" then return proc end
      i = i + 1
    end
  end
  error ("no Kinora Vastel in the session")
end

-- Ardour's value of a parameter: the plug-in insert's PluginControl::get_value, which is
-- VST3Plugin::get_parameter (Ardour's own copy of the plug-in's normalised value).
local function host_value (proc, i)
  return ARDOUR.LuaAPI.get_processor_param (proc, i, true)
end

local function print_values (proc)
  local plugin = proc:to_insert ():plugin (0)
  for i = 0, plugin:parameter_count () - 1 do
    print (string.format ("value %d %.9g", i, host_value (proc, i)))
  end
end

if step == "fresh" then
  local session = create_session (os.getenv ("KV_SESSION_DIR"), "kv", 48000)
  assert (session, "no session")
  local proc = add_instance (session)
  ARDOUR.LuaAPI.usleep (1500000)
  session:save_state ("")
  assert (proc:to_insert ():plugin (0):save_preset ("kv-host-values"), "the preset was not saved")
  close_session ()

elseif step == "probe" then
  local session = create_session (os.getenv ("KV_PROBE_DIR"), "probe", 48000)
  assert (session, "no session")
  local proc = add_instance (session)
  ARDOUR.LuaAPI.usleep (300000)
  local plugin = proc:to_insert ():plugin (0)
  local preset = plugin:preset_by_label ("kv-host-values")
  assert (preset and preset.valid, "no preset kv-host-values")
  assert (plugin:load_preset (preset), "the preset did not load")
  ARDOUR.LuaAPI.usleep (300000)
  print_values (proc)
  close_session ()

elseif step == "reload" then
  local session = load_session (os.getenv ("KV_SESSION_DIR"), "kv")
  assert (session, "the session did not load")
  local proc = find_instance (session)
  ARDOUR.LuaAPI.usleep (3000000)
  print_values (proc)
  session:save_state ("reloaded")
  close_session ()

elseif step == "write" then
  -- Nothing reads a value before the write: a read makes Ardour call the plug-in's edit controller,
  -- which is where a plug-in sends what it held for the host.
  local session = load_session (os.getenv ("KV_SESSION_DIR"), "kv")
  assert (session, "the session did not load")
  local proc = find_instance (session)
  local plugin = proc:to_insert ():plugin (0)
  local index = nil
  for i = 0, plugin:parameter_count () - 1 do
    if plugin:parameter_label (i) == drywet then index = i end
  end
  assert (index, "no parameter " .. drywet)
  local control = proc:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), false)
  assert (not control:isnil (), "no control for " .. drywet)
  ARDOUR.LuaAPI.usleep (3000000)

  for _, written in ipairs ({ 0.1, 0.3 }) do
    local start = ARDOUR.LuaAPI.monotonic_time ()
    control:set_value (written, PBD.GroupControlDisposition.NoGroup)
    print (string.format ("readback %.3f 0 %.9g", written, control:get_value ()))
    for n = 1, 10 do
      -- Each read waits for its time since the write, not for the previous read.
      local wait = start + n * 100000 - ARDOUR.LuaAPI.monotonic_time ()
      if wait > 0 then ARDOUR.LuaAPI.usleep (wait) end
      print (string.format ("readback %.3f %d %.9g", written, (ARDOUR.LuaAPI.monotonic_time () - start) // 1000, control:get_value ()))
    end
  end
  session:save_state ("written")
  close_session ()
else
  error ("KV_STEP must be fresh, probe, reload or write")
end
