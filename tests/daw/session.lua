-- Drives Ardour headless (ardour7-lua) through a session with OXA QUOR on a MIDI track.
--
--   ardour7-lua session.lua -- FORMAT DIR ACTION...
--
-- FORMAT is lv2 or vst3; DIR the session folder (its name is the folder's last part).
-- Actions, in order:
--   create               a new session: one MIDI track with the synth, a 2 s region holding
--                        A4 (velocity 100) from beat 1 to beat 2 at 120 bpm; saved. Notes written
--                        this way play once the session is opened again, in a new process.
--   open                 opens the saved session
--   bounce:NAME          bounces the track through the synth; prints BOUNCE NAME LEFT RIGHT
--   set:ID:NAME:VALUE    sets a parameter: LV2 by its ID in plain units, VST3 by its NAME in
--                        normalised units (how Ardour exposes each)
--   program:NAME         selects a factory program as Ardour's preset
--   values               prints VALUE NAME V for every readable control (VST3 only)
--   save                 waits for the plug-in to take the changes, saves; prints SAVED
-- Each finished action prints "DONE action", and the last "ALL DONE". The process may then hang
-- or crash while Ardour tears down: its work is done, and the caller may end it.

local format, dir = arg[1], arg[2]
local name = dir:match ("([^/]+)/*$")
local uri = "https://oxa.audio/plugins/quor"
local vst3Id = "ABCDEF019182FAEB4F78617351757234"
local rate, length = 48000, 96000

local function fail (message)
	print ("FAILED " .. message)
	os.exit (1)
end

local function track ()
	local route = Session:route_by_name ("Synth")
	if route:isnil () then fail ("no Synth track") end
	return route:to_track ()
end

local function synth ()
	local proc = track ():nth_plugin (0)
	if proc:isnil () then fail ("no plug-in on the track") end
	return proc:to_insert ()
end

-- Lets the engine run a few cycles, so that the plug-in takes what was set (a change reaches it
-- in the next cycle) and what it reports comes back.
local function settle ()
	for i = 1, 4 do
		if not ARDOUR.LuaAPI.wait_for_process_callback (1, 2000) then fail ("the engine does not run") end
	end
end

local function control (id, label)
	local insert = synth ()
	local automatable = insert:to_automatable ()
	for param in automatable:all_automatable_params ():iter () do
		local ac = automatable:automation_control (param, false)
		if not ac:isnil () then
			local n = ac:name ()
			if (format == "lv2" and n == "property-" .. uri .. ":" .. id) or (format == "vst3" and n == label) then
				return ac
			end
		end
	end
	fail ("no control for " .. id)
end

local actions = {}

function actions.create ()
	if not create_session (dir, name, rate) then fail ("create_session") end
	local info
	if format == "lv2" then
		info = ARDOUR.LuaAPI.new_plugin_info (uri, ARDOUR.PluginType.LV2)
	else
		info = ARDOUR.LuaAPI.new_plugin_info (vst3Id, ARDOUR.PluginType.VST3)
	end
	if info:isnil () then fail ("Ardour does not know the " .. format .. " plug-in") end

	local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
	local audio = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
	local tracks = Session:new_midi_track (midi, audio, true, info, nil, nil, 1, "Synth",
	                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	if tracks:size () ~= 1 then fail ("new_midi_track") end
	local t = tracks:front ()

	-- An empty MIDI region comes from bouncing the empty track without processing.
	local region = t:bounce_range (0, length, ARDOUR.InterThreadInfo (), ARDOUR.LuaAPI.nil_proc (), false, "notes")
	local model = region:to_midiregion ():midi_source (0):model ()
	local diff = model:new_note_diff_command ("note")
	diff:add (ARDOUR.LuaAPI.new_noteptr (1, Temporal.Beats (1, 0), Temporal.Beats (1, 0), 69, 100))
	model:apply_command (Session, diff)
	t:playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)

	Session:save_state ("", false, false, false, false, false)
	print ("SAVED")
end

function actions.open ()
	if not load_session (dir, name) then fail ("load_session") end
	settle ()
end

function actions.bounce (label)
	local t = track ()
	local region = t:bounce_range (0, length, ARDOUR.InterThreadInfo (), t:main_outs (), false, label)
	if region:isnil () then fail ("bounce") end
	local files = {}
	for c = 0, 1 do files[#files + 1] = region:source (c):to_filesource ():path () end
	print ("BOUNCE " .. label .. " " .. files[1] .. " " .. files[2])
end

function actions.set (id, label, value)
	control (id, label):set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
end

function actions.program (label)
	local plugin = synth ():plugin (0)
	local preset = plugin:preset_by_label (label)
	if preset == nil or preset.uri == "" then fail ("no preset " .. label) end
	if not plugin:load_preset (preset) then fail ("load_preset " .. label) end
end

function actions.values ()
	local automatable = synth ():to_automatable ()
	for param in automatable:all_automatable_params ():iter () do
		local ac = automatable:automation_control (param, false)
		if not ac:isnil () then print ("VALUE " .. ac:name () .. " " .. string.format ("%.9g", ac:get_value ())) end
	end
end

function actions.save ()
	settle ()
	Session:save_state ("", false, false, false, false, false)
	print ("SAVED")
end

io.stdout:setvbuf ("line") -- the caller reads progress as it comes
AudioEngine:set_backend ("None (Dummy)", "", "")

for i = 3, #arg do
	local words = {}
	for word in (arg[i] .. ":"):gmatch ("([^:]*):") do words[#words + 1] = word end
	local action = actions[words[1]]
	if action == nil then fail ("unknown action " .. arg[i]) end
	action (table.unpack (words, 2))
	print ("DONE " .. arg[i])
end
print ("ALL DONE")
