-- Tavro in a session of Ardour's, driven headless by ardour7-lua on Ardour's
-- Dummy backend (tests/plugins/ardour_session.py runs it). One command per
-- run, each a fresh Ardour process:
--
--   create FORMAT FOLDER NAME SECONDS NOTE@BEAT...
--       a session at 48000 Hz with one MIDI track "Drums": a region holding
--       the notes (channel 10, an eighth long, beats at 120 BPM) and Tavro
--       (FORMAT LV2 or VST3) as its instrument; saved.
--   set FOLDER NAME LABEL=VALUE...
--       loads the session, sets the parameters through the host's controls
--       (VALUE as the host's control takes it), lets the plug-in play a few
--       blocks with them, saves.
--   bounce FOLDER NAME SECONDS
--       loads the session and renders the track's instrument output (the
--       region played through Tavro, latency compensated) into an audio
--       region of the session.
--
-- Every command prints, after the plug-in is there, each parameter as the
-- host reads it ("tavro<TAB>param<TAB>label<TAB>value"), and what it did.

local rate = 48000
local lv2Uri = "https://marrowworks.com/plugins/tavro"
local vst3Id = "ABCDEF019182FAEB4D61776F5476726F"

local function report(...)
  print(table.concat({"tavro", ...}, "\t"))
  io.stdout:flush()
end

local function startEngine()
  assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend")
  AudioEngine:set_sample_rate(rate)
  AudioEngine:set_buffer_size(256)
  assert(AudioEngine:start(false) == 0, "the engine did not start")
end

local function drums()
  local route = Session:route_by_name("Drums")
  assert(not route:isnil(), "no track Drums")
  return route:to_track()
end

-- Every automatable parameter of the instrument, as the host reads it.
local function reportParameters(track)
  local insert = track:the_instrument():to_insert()
  local plugin = insert:plugin(0)
  local controls = insert:to_automatable()
  for parameter in controls:all_automatable_params():iter() do
    local control = controls:automation_control(parameter, false)
    report("param", plugin:parameter_label(parameter:id()), string.format("%.9g", control:get_value()))
  end
end

local function findControl(track, label)
  local insert = track:the_instrument():to_insert()
  local plugin = insert:plugin(0)
  local controls = insert:to_automatable()
  for parameter in controls:all_automatable_params():iter() do
    if plugin:parameter_label(parameter:id()) == label then
      return controls:automation_control(parameter, false)
    end
  end
  error("no parameter " .. label)
end

local function create(format, folder, name, seconds, notes)
  assert(create_session(folder, name, rate), "the session was not created")
  local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, ARDOUR.PluginInfo(), nil, nil, 1, "Drums",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  local track = tracks:front()

  -- A MIDI region: bouncing the track before it has an instrument gives an
  -- empty one of the whole length, which the notes then fill.
  local region = track:bounce_range(0, seconds * rate, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(), false,
    "notes", false)
  assert(not region:isnil() and not region:to_midiregion():isnil(), "no MIDI region")
  local model = region:to_midiregion():model()
  local command = model:new_note_diff_command("notes")
  for _, spec in ipairs(notes) do
    local note, beat = spec:match("^(%d+)@(%d+)$")
    assert(note, "a note is NOTE@BEAT: " .. spec)
    command:add(ARDOUR.LuaAPI.new_noteptr(9, Temporal.Beats(tonumber(beat), 0), Temporal.Beats(0, 960),
      tonumber(note), 100))
  end
  model:apply_command(Session, command)
  track:playlist():add_region(region, Temporal.timepos_t(0), 1, false)

  local plugin = format == "LV2" and ARDOUR.LuaAPI.new_plugin(Session, lv2Uri, ARDOUR.PluginType.LV2, "")
    or ARDOUR.LuaAPI.new_plugin(Session, vst3Id, ARDOUR.PluginType.VST3, "")
  assert(not plugin:isnil(), "Ardour does not know Tavro (" .. format .. ")")
  assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "Tavro was not added")
  report("latency", tostring(plugin:signal_latency()))
  reportParameters(track)
end

local function set(values)
  local track = drums()
  reportParameters(track)
  for _, spec in ipairs(values) do
    local label, value = spec:match("^(.-)=([-%d.]+)$")
    assert(label, "a setting is LABEL=VALUE: " .. spec)
    local control = findControl(track, label)
    control:set_value(tonumber(value), PBD.GroupControlDisposition.NoGroup)
    report("set", label, string.format("%.9g", control:get_value()))
  end
  -- The plug-in takes a control's value with its next block; the state the
  -- session saves is the plug-in's own, as a user's save a moment later is.
  assert(ARDOUR.LuaAPI.wait_for_process_callback(4, 10000), "the engine did not run")
end

local function bounce(seconds)
  local track = drums()
  reportParameters(track)
  local instrument = track:the_instrument()
  local region = track:bounce_range(0, seconds * rate, ARDOUR.InterThreadInfo(), instrument, true, "bounced", false)
  assert(not region:isnil(), "nothing was bounced")
  for source in region:master_sources():iter() do
    report("bounced", source:to_filesource():path())
  end
end

local command = arg[1]
startEngine()
if command == "create" then
  local notes = {}
  for i = 6, #arg do notes[#notes + 1] = arg[i] end
  create(arg[2], arg[3], arg[4], tonumber(arg[5]), notes)
else
  assert(load_session(arg[2], arg[3]), "the session did not load")
  if command == "set" then
    local values = {}
    for i = 4, #arg do values[#values + 1] = arg[i] end
    set(values)
  elseif command == "bounce" then
    bounce(tonumber(arg[4]))
  else
    error("unknown command " .. tostring(command))
  end
end
-- Ardour's objects must be gone before the session they belong to.
collectgarbage()
if command ~= "bounce" then
  assert(Session:save_state("", false, false, false, false, false) == 0, "the session was not saved")
end
close_session()
report("done")
