-- Ardour, headless (ardour7-lua), as a player's session with the plugin on a MIDI track.
-- ardour7-lua ArdourSession.lua <backend> <folder> <name> <step> [step arguments]
--   backend: "dummy" (Ardour's own, no audio system) or "jack:<client name>"
--   create <preset> <piano> <lowest> <highest> <channel>
--       a new session, a MIDI track "keys" with the plugin, the preset loaded, the controls set,
--       saved
--   reopen
--       the session opened, the plugin's controls and preset told, saved again
--   play <stop file>
--       the session opened, the track listening to its input, its ports told, kept running
--       until the stop file is there
-- Every line for the test starts with "ks "; the last is "ks finished".

local plugin_uri = "https://keyshaper.invalid/lv2/curve"
local controls = { "piano", "lowest", "highest", "channel" }

local backend, folder, name, step = arg[1], arg[2], arg[3], arg[4]
-- The test reads the lines as they come, from a file.
io.stdout:setvbuf("line")

local function tell(...)
  print("ks " .. table.concat({ ... }, " "))
end

local function start_engine()
  if backend == "dummy" then
    -- Debian's Ardour hides its Dummy backend unless asked for it.
    ARDOUR.config():set_hide_dummy_backend(false)
    assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend")
  else
    local client = backend:match("^jack:(.+)$")
    assert(client, "unknown backend " .. tostring(backend))
    assert(AudioEngine:set_backend("JACK", client, ""), "no JACK backend")
  end
end

local function the_plugin()
  local route = Session:route_by_name("keys")
  assert(not route:isnil(), "no track named keys")
  local proc = route:nth_plugin(0)
  assert(not proc:isnil(), "no plugin on the track")
  assert(proc:to_insert():plugin(0):unique_id() == plugin_uri, "another plugin on the track")
  return route, proc
end

local function save()
  assert(Session:save_state("", false, false, false, false, false) == 0, "the session was not saved")
end

start_engine()

if step == "create" then
  local preset, values = arg[5], { tonumber(arg[6]), tonumber(arg[7]), tonumber(arg[8]), tonumber(arg[9]) }
  assert(create_session(folder, name, 48000), "no session made in " .. folder)
  local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
  local tracks = Session:new_midi_track(midi, midi, true, ARDOUR.PluginInfo(), nil, nil, 1, "keys",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  assert(tracks:size() == 1, "no MIDI track made")
  local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin_uri, ARDOUR.PluginType.LV2, "")
  assert(not proc:isnil(), "the plugin was not found")
  assert(tracks:front():add_processor_by_index(proc, 0, nil, true) == 0, "the plugin was not added")
  local plugin = proc:to_insert():plugin(0)
  local record = plugin:preset_by_label(preset)
  assert(record, "no preset " .. preset)
  assert(plugin:load_preset(record), "the preset was not loaded")
  -- Controls are numbered among the control inputs alone, in port order.
  for i, value in ipairs(values) do
    assert(ARDOUR.LuaAPI.set_processor_param(proc, i - 1, value), "control " .. controls[i] .. " not set")
  end
  save()
  close_session()
elseif step == "reopen" then
  assert(load_session(folder, name), "the session did not open")
  local _, proc = the_plugin()
  for i, control in ipairs(controls) do
    tell("control", control, string.format("%g", ARDOUR.LuaAPI.get_processor_param(proc, i - 1, true)))
  end
  tell("preset", proc:to_insert():plugin(0):last_preset().label)
  -- How Ardour shows the channel: a list when the plugin's data makes it an enumeration.
  local plugin = proc:to_insert():plugin(0)
  local _, described = plugin:get_parameter_descriptor(plugin:nth_parameter(3, true), ARDOUR.ParameterDescriptor())
  tell("channel enumeration", tostring(described[2].enumeration))
  save()
  close_session()
elseif step == "play" then
  local stop_file = arg[5]
  assert(load_session(folder, name), "the session did not open")
  local route = the_plugin():to_track()
  -- Stopped, a track plays what comes in only when it is told to listen to its input.
  route:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  tell("input", route:input():nth(0):name())
  tell("output", route:output():nth(0):name())
  tell("playing")
  repeat
    ARDOUR.LuaAPI.usleep(20000)
    local stop = io.open(stop_file, "r")
  until stop and stop:close()
  close_session()
else
  error("unknown step " .. tostring(step))
end
tell("finished")
