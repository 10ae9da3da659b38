-- Run by scripts/ardour-export.sh in ardour7-lua: a session on the dummy backend at 48 kHz with one
-- stereo track (its input region is added by ardour-session-input.py) through the built VST3 with the welcome preset, Delay 1 in ms, its feedback at 0.5 and Time Left / Right automated from
-- 250 ms to 4 s. KV_REVERB=0 switches the reverb off, KV_PLAY=0 stops the path, KV_AUTOMATION=0 leaves
-- the times unautomated at 250 ms.
local play, sync, timeLeft, timeRight, feedbackLeft, feedbackRight, reverbOn = 29, 73, 53, 54, 57, 58, 49
local rate = 48000
AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (os.getenv ("KV_SESSION_DIR"), "kv", rate)
assert (session, "no session")
local track = session:new_audio_track (2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local proc = ARDOUR.LuaAPI.new_plugin (session, "Kinora Vastel", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "Kinora Vastel was not found (scan ~/.vst3 first)")
track:add_processor_by_index (proc, 0, nil, true)
local plugin = proc:to_insert ():plugin (0)
assert (plugin:parameter_label (timeLeft) == "Delay - Time Left", "unexpected parameter " .. plugin:parameter_label (timeLeft))
assert (plugin:parameter_label (sync) == "Delay - On", "unexpected parameter " .. plugin:parameter_label (sync))

ARDOUR.LuaAPI.set_processor_param (proc, sync, 0)
ARDOUR.LuaAPI.set_processor_param (proc, feedbackLeft, 0.5)
ARDOUR.LuaAPI.set_processor_param (proc, feedbackRight, 0.5)
ARDOUR.LuaAPI.set_processor_param (proc, reverbOn, os.getenv ("KV_REVERB") == "0" and 0 or 1)
if os.getenv ("KV_PLAY") == "0" then ARDOUR.LuaAPI.set_processor_param (proc, play, 0) end

-- The times' range is 1 to 5000 ms with a skew of 0.3: 250 ms and 4 s, normalised.
local function normalised (ms) return ((ms - 1) / 4999) ^ 0.3 end
for _, index in ipairs ({ timeLeft, timeRight }) do
  if os.getenv ("KV_AUTOMATION") == "0" then
    ARDOUR.LuaAPI.set_processor_param (proc, index, normalised (250))
  else
    local al, cl, _ = ARDOUR.LuaAPI.plugin_automation (proc, index)
    assert (not al:isnil (), "no automation for " .. index)
    cl:clear_list ()
    for _, p in ipairs ({ { 0, 250 }, { 1, 250 }, { 4, 4000 }, { 8, 4000 } }) do
      cl:add (Temporal.timepos_t (p[1] * rate), normalised (p[2]), false, false)
    end
    local control = proc:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), false)
    control:set_automation_state (ARDOUR.AutoState.Play)
  end
end



session:save_state ("")
close_session ()
print ("session written")
