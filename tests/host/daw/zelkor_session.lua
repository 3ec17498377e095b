-- One step of a headless Ardour run over a session with a stereo track: a test tone, then Zelkor.
-- Run by run-daw-scenario.sh through ardour7-lua; everything comes in through the environment and
-- goes out as files in ZELKOR_DAW_OUT (Lua's print is buffered and lost when Ardour dies).
--
--   ZELKOR_DAW_STEP      make: create the session with the track and its tone, save it, export the
--                              tone as "input"
--                        insert: load the session, insert Zelkor after the tone, save
--                        play: load the session, set and automate Zelkor's parameters, save if
--                              asked, export
--   ZELKOR_DAW_SESSION   folder of the session (named "zelkor")
--   ZELKOR_DAW_OUT       folder for results and exports
--   ZELKOR_DAW_TAG       name of this step's results: TAG.params, TAG.log, TAG.done, the export
--                        TAG.wav (input.wav for make) and, for play, TAG.ran: whether Zelkor
--                        was active and how often the engine ran it during the export
--   ZELKOR_DAW_SET       "Name=normalised;Name=normalised" (play)
--   ZELKOR_DAW_AUTOMATE  "Name=seconds:normalised,seconds:normalised,..." (play)
--   ZELKOR_DAW_SAVE      1: save the session before the export (play)
--
-- A step exports at most once: a second export in one process corrupts Ardour 7.3's heap. Ardour
-- has also died now and then in exports with Zelkor inserted, and once ("free(): invalid size")
-- in the export of the reference, before Zelkor is there; never in a step that does not export.
-- The reference is exported before Zelkor is there.

local step = os.getenv ("ZELKOR_DAW_STEP")
local sessionDir = os.getenv ("ZELKOR_DAW_SESSION")
local outDir = os.getenv ("ZELKOR_DAW_OUT")
local tag = os.getenv ("ZELKOR_DAW_TAG") or step
local rate = 48000
local seconds = 2

local log = io.open (outDir .. "/" .. tag .. ".log", "w")

local function say (text)
	log:write (text .. "\n")
	log:flush ()
end

-- Ardour 7.3 corrupts its heap now and then when it frees an export or closes the session after
-- one (seen as "double free" in its export channels). When a step ends its files are complete and
-- the session is saved, so stop the engine (whose threads would otherwise outlive the libraries'
-- static data) and leave without tearing anything else down.
local function leave (status)
	if status == 0 then
		say ("done")
		io.open (outDir .. "/" .. tag .. ".done", "w"):close ()
	end
	log:close ()
	AudioEngine:stop (false)
	os.exit (status)
end

local function fail (text)
	say ("error: " .. text)
	leave (1)
end

local function split (text, separator)
	local parts = {}
	for part in string.gmatch (text or "", "[^" .. separator .. "]+") do
		table.insert (parts, part)
	end
	return parts
end

-- The plug-in's own controls, by name, in the order the host lists them.
local function controls (plugin)
	local list, byName = {}, {}
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
			local entry = { index = i, name = plugin:parameter_label (i) }
			table.insert (list, entry)
			byName[entry.name] = byName[entry.name] or entry -- the plug-in's "Bypass", not the host's
		end
	end
	return list, byName
end

local function writeParameters (insert, list)
	local file = io.open (outDir .. "/" .. tag .. ".params", "w")
	for n, entry in ipairs (list) do
		local value = ARDOUR.LuaAPI.get_processor_param (insert, entry.index, true)
		file:write (string.format ("%d\t%s\t%.6f\n", n, entry.name, value))
	end
	file:close ()
end

local function exportTo (name)
	local export = Session:simple_export ()
	export:set_name (name)
	export:set_folder (outDir)
	if not export:set_preset ("c1f4e2a7-3d5b-4e8f-a6c9-0b7d2e4f6a81") then
		fail ("the export preset was not found")
	end
	export:set_range (0, rate * seconds)
	if not export:run_export () then
		fail ("the export failed")
	end
	say ("exported " .. name)
end

if not AudioEngine:set_backend ("None (Dummy)", "", "") then
	fail ("no Dummy backend")
end

local track, zelkor

if step == "make" then
	if create_session (sessionDir, "zelkor", rate) == nil then
		fail ("could not create a session in " .. sessionDir)
	end

	-- Stereo, with strict I/O as Ardour's track dialog sets it.
	local tracks = Session:new_audio_track (2, 2, nil, 1, "Tone", ARDOUR.PresentationInfo.max_order,
	                                        ARDOUR.TrackMode.Normal, true)
	track = tracks:front ()
	tracks = nil
	track:set_strict_io (true)

	local tone = ARDOUR.LuaAPI.new_luaproc (Session, "Zelkor Test Tone")
	if tone:isnil () then
		fail ("the test tone script was not found")
	end
	track:add_processor_by_index (tone, 0, nil, true)
	tone = nil

	Session:save_state ("", false, false, false, false, false)
	say ("saved")
	exportTo ("input")
	leave (0)
end

if load_session (sessionDir, "zelkor") == nil then
	fail ("could not load the session in " .. sessionDir)
end

track = Session:route_by_name ("Tone")
if track:isnil () then
	fail ("the session has no track \"Tone\"")
end

if step == "insert" then
	local found = io.open (outDir .. "/scan.txt", "w")
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.name == "Zelkor" then
			found:write (string.format ("%s\t%s\t%s\t%s\n", info.name, info.creator, info.category, info.type))
		end
	end
	found:close ()

	zelkor = ARDOUR.LuaAPI.new_plugin (Session, "Zelkor", ARDOUR.PluginType.VST3, "")
	if zelkor:isnil () then
		fail ("Zelkor was not found by the plug-in scan")
	end
	track:add_processor_by_index (zelkor, 1, nil, true)
else
	for i = 0, 20 do
		local processor = track:nth_plugin (i)
		if processor:isnil () then break end
		if processor:display_name () == "Zelkor" then zelkor = processor end
	end
	if zelkor == nil then
		fail ("the track holds no Zelkor")
	end
end

local plugin = zelkor:to_insert ():plugin (0)
local list, byName = controls (plugin)
plugin = nil

for _, setting in ipairs (split (os.getenv ("ZELKOR_DAW_SET"), ";")) do
	local name, value = setting:match ("^(.-)=(.*)$")
	if byName[name] == nil then fail ("no parameter " .. tostring (name)) end
	ARDOUR.LuaAPI.set_processor_param (zelkor, byName[name].index, tonumber (value))
end

for _, automation in ipairs (split (os.getenv ("ZELKOR_DAW_AUTOMATE"), ";")) do
	local name, points = automation:match ("^(.-)=(.*)$")
	if byName[name] == nil then fail ("no parameter " .. tostring (name)) end
	local index = byName[name].index
	local _, events = ARDOUR.LuaAPI.plugin_automation (zelkor, index)
	events:clear_list ()
	for _, point in ipairs (split (points, ",")) do
		local at, value = point:match ("^(.-):(.*)$")
		events:add (Temporal.timepos_t (math.floor (tonumber (at) * rate + 0.5)), tonumber (value), false, false)
	end
	local parameter = Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index)
	zelkor:to_automatable ():automation_control (parameter, false):set_automation_state (ARDOUR.AutoState.Play)
	say ("automated " .. name .. " with " .. events:size () .. " points")
	events = nil
end

-- Let the engine run a few cycles so the values reach the plug-in before anything reads them.
for _ = 1, 10 do
	ARDOUR.LuaAPI.wait_for_process_callback (1, 1000)
end

writeParameters (zelkor, list)

if step == "insert" or os.getenv ("ZELKOR_DAW_SAVE") == "1" then
	Session:save_state ("", false, false, false, false, false)
	say ("saved")
end

if step == "play" then
	-- The insert's timing statistics restart here; afterwards they show whether the engine
	-- ran Zelkor while it rendered the export (a bypassed or inactive insert is not run).
	local insert = zelkor:to_insert ()
	insert:clear_stats ()
	exportTo (tag)
	local ran, stats = insert:get_stats (0, 0, 0, 0)
	local file = io.open (outDir .. "/" .. tag .. ".ran", "w")
	file:write (string.format ("active\t%s\nran\t%s\naverage_us\t%.1f\n", tostring (zelkor:active ()),
	                           tostring (ran), ran and stats[3] or 0))
	file:close ()
	insert = nil
end

leave (0)
