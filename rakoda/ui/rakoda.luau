-- Rakoda's menu (docs/menu-adapter.md), installed and stamped by the plugin at every start.
-- Every host function is reached through `host`: read_memory(address, n), write_data_file(name,
-- text), on_frame(fn), key_down(vk), screen_size(), fill_rect(x, y, w, h, rgba, label),
-- line(x1, y1, x2, y2, width, rgba), text(x, y, size, rgba, s), text_width(s, size), now().

-- adapter begins
local vorn_api = vorn or {}
local host = {
	read_memory = vorn_api.read_memory,
	write_data_file = vorn_api.write_data_file,
	on_frame = vorn_api.on_frame,
	key_down = vorn_api.key_down,
	screen_size = vorn_api.screen_size,
	fill_rect = vorn_api.fill_rect,
	line = vorn_api.line,
	text = vorn_api.text,
	-- monospaced estimate
	text_width = vorn_api.text_width or function(text, size)
		local _, continuation = string.gsub(text, "[\128-\191]", "")
		return (#text - continuation) * size * 0.6
	end,
	now = vorn_api.clock or os.clock,
}
-- adapter ends

local STATE_ADDRESS = tonumber("@STANCE_ADDRESS@")
local SESSION = "@STANCE_SESSION@"

local BLOCK_SIZE = 512
local MAGIC = 0x524B4436
local LAYOUT_VERSION = 4
local READ_ATTEMPTS = 8
local COMMAND_FILE = "rakoda.json"
local MAX_FILE_COMMANDS = 32
local MAX_COMMAND_ID = 4294967295
local MAX_NAME_LENGTH = 64
local REFUSED_STATUS = "Could not read UI requests; retrying."
local REFUSAL_WAIT = 0.1 -- polls run every 0.02 s

local Rakoda = { address = STATE_ADDRESS, session = SESSION }

local function is_hex16(value)
	return type(value) == "string" and #value == 16 and string.find(value, "^[0-9a-f]+$") ~= nil
end

-- Block decoding: zero-based offsets, little-endian.

local function u32(bytes, offset)
	local b1, b2, b3, b4 = string.byte(bytes, offset + 1, offset + 4)
	return b1 + b2 * 256 + b3 * 65536 + b4 * 16777216
end

local function i32(bytes, offset)
	local value = u32(bytes, offset)
	if value >= 2147483648 then value = value - 4294967296 end
	return value
end

-- A zero-padded text field.
local function text_field(bytes, offset, size)
	local field = string.sub(bytes, offset + 1, offset + size)
	local zero = string.find(field, "\0", 1, true)
	if zero then field = string.sub(field, 1, zero - 1) end
	return field
end

local function bit(value, index)
	return math.floor(value / 2 ^ index) % 2 == 1
end

-- in 16-bit halves, which every runtime's %x takes
local function hex8(value)
	return string.format("%04x%04x", math.floor(value / 65536), value % 65536)
end

local AXLE_FIELDS = { "front_height_mm", "front_camber_tenths", "front_track_width_mm",
	"rear_height_mm", "rear_camber_tenths", "rear_track_width_mm" }

local function axle_values(bytes, offset, into)
	into = into or {}
	for i = 1, 6 do
		into[AXLE_FIELDS[i]] = i32(bytes, offset + (i - 1) * 4)
	end
	return into
end

-- Fields by offset in the block.
local U32_FIELDS = { sequence = 0, last_command_id = 16, generation_low = 44, generation_high = 48,
	dimension_checks = 240, dimension_writes = 244, native_mesh_refreshes = 248,
	dimension_invalid = 252, auto_mode = 436 }
local I32_FIELDS = { front_wheel_diameter_percent = 224, front_wheel_width_percent = 228,
	rear_wheel_diameter_percent = 232, rear_wheel_width_percent = 236, order = 260,
	duration_ms = 264, moving_slot = 268, stopped_slot = 272, target_slot = 276, capture_slot = 284,
	motion_progress = 288, last_speed = 292, parked_slot = 432 }
local TEXT_FIELDS = { session = { 52, 16 }, plate = { 68, 8 }, model = { 80, 16 }, status = { 96, 128 } }
local FLAG_FIELDS = { -- offset, then names by bit (false: unused bit)
	{ 12, { "active", "tracked", "profile_read", "geometry_applied", "input_held", "keyless",
		"unsaved", "earlier_status" } },
	{ 256, { "loftra_automatic", false, "motion_running", "auto_hold" } },
}
local POINTER_FLAGS = { "guard_complete", "cursor_valid", "look_mode", "button_down" }
local POINTER_FIELDS = { cursor_x = 396, cursor_y = 400, client_width = 404, client_height = 408,
	press_x = 420, press_y = 424, wheel = 428 }

-- A copy taken while the sequence stayed even and unchanged, so the plugin was not writing.
function Rakoda.read_block()
	if not STATE_ADDRESS then return nil end
	for _ = 1, READ_ATTEMPTS do
		local before = host.read_memory(STATE_ADDRESS, 4)
		local bytes = host.read_memory(STATE_ADDRESS, BLOCK_SIZE)
		local after = host.read_memory(STATE_ADDRESS, 4)
		if before and bytes and after and #before == 4 and #bytes == BLOCK_SIZE and #after == 4 then
			local first = u32(before, 0)
			if first == u32(after, 0) and first % 2 == 0 then return bytes end
		end
	end
	return nil
end

-- The block's fields, or nil for another layout. Fills `into` so a frame makes no tables.
function Rakoda.decode(bytes, into)
	if u32(bytes, 4) ~= MAGIC or u32(bytes, 8) ~= LAYOUT_VERSION then return nil end
	local state = into or {}
	for name, offset in pairs(U32_FIELDS) do
		state[name] = u32(bytes, offset)
	end
	for name, offset in pairs(I32_FIELDS) do
		state[name] = i32(bytes, offset)
	end
	for name, place in pairs(TEXT_FIELDS) do
		state[name] = text_field(bytes, place[1], place[2])
	end
	for i = 1, #FLAG_FIELDS do
		local flags = u32(bytes, FLAG_FIELDS[i][1])
		for index, name in ipairs(FLAG_FIELDS[i][2]) do
			if name then state[name] = bit(flags, index - 1) end
		end
	end
	axle_values(bytes, 20, state)
	state.generation = hex8(state.generation_high) .. hex8(state.generation_low)
	local stored = u32(bytes, 280)
	state.stored = state.stored or {}
	state.presets = state.presets or {}
	state.preset_keys = state.preset_keys or {}
	for slot = 1, 3 do
		state.stored[slot] = bit(stored, slot - 1)
		state.presets[slot] = axle_values(bytes, 296 + (slot - 1) * 24, state.presets[slot])
		local keys = state.preset_keys[slot] or {}
		keys.key = u32(bytes, 368 + (slot - 1) * 8)
		keys.modifiers = u32(bytes, 372 + (slot - 1) * 8)
		state.preset_keys[slot] = keys
	end
	local pointer = state.pointer or {}
	local pointer_flags = u32(bytes, 392)
	for index, name in ipairs(POINTER_FLAGS) do
		pointer[name] = bit(pointer_flags, index - 1)
	end
	for name, offset in pairs(POINTER_FIELDS) do
		pointer[name] = i32(bytes, offset)
	end
	pointer.press_count = u32(bytes, 412)
	pointer.release_count = u32(bytes, 416)
	state.pointer = pointer
	return state
end

function Rakoda.read_state(into)
	local bytes = Rakoda.read_block()
	if not bytes then return nil end
	return Rakoda.decode(bytes, into)
end

-- Commands. The file keeps the last ones; the plugin runs each id once. It refuses a bad file
-- whole, so a bad name never enters it and a refused file is not repeated.

local sent = {}
local last_sent_id = 0
local awaited_id = 0 -- highest id in the file as last written; 0 when it holds nothing new
local last_write = 0
local refusal_retried = false

function Rakoda.valid_name(name)
	return type(name) == "string"
		and #name >= 1
		and #name <= MAX_NAME_LENGTH
		and string.find(name, "^[A-Za-z0-9_]+$") ~= nil
end

local function command_json(command)
	return '{"id":' .. tostring(command.id) .. ',"generation":"' .. command.generation
		.. '","session":"' .. SESSION .. '","command":"' .. command.name .. '"}'
end

local function write_commands()
	local parts = {}
	for i = 1, #sent do
		parts[i] = command_json(sent[i])
	end
	local written, result = pcall(host.write_data_file, COMMAND_FILE,
		'{"commands":[' .. table.concat(parts, ",") .. "]}")
	last_write = host.now()
	return written and result == true
end

-- `name` for the vehicle `state` was read for; true, or false and a sentence for the menu.
function Rakoda.send(state, name)
	if not Rakoda.valid_name(name) then
		return false, "The menu refused an invalid command name."
	end
	if not is_hex16(SESSION) or not is_hex16(state.generation) then
		return false, "This menu was not installed by Rakoda; nothing was sent."
	end
	local id = last_sent_id
	if state.last_command_id > id then id = state.last_command_id end
	id = id + 1
	if id > MAX_COMMAND_ID then
		return false, "The menu has run out of command numbers; restart the game."
	end
	last_sent_id = id
	sent[#sent + 1] = { id = id, generation = state.generation, name = name }
	while #sent > MAX_FILE_COMMANDS do
		table.remove(sent, 1)
	end
	if not write_commands() then
		-- kept, it would run unasked with the next write
		sent[#sent] = nil
		return false, "Could not write Rakoda's command file; nothing was sent."
	end
	awaited_id = id
	refusal_retried = false
	return true
end

-- A refused file: what did not run is written once more, then dropped. A sentence if it acted.
function Rakoda.recover_refused_file(state)
	if awaited_id <= state.last_command_id or state.status ~= REFUSED_STATUS then return nil end
	if host.now() - last_write < REFUSAL_WAIT then return nil end
	local kept = {}
	if not refusal_retried then
		for i = 1, #sent do
			if sent[i].id > state.last_command_id then kept[#kept + 1] = sent[i] end
		end
	end
	sent = kept
	awaited_id = 0
	if #kept > 0 then awaited_id = kept[#kept].id end
	refusal_retried = #kept > 0
	write_commands()
	if #kept > 0 then return "Rakoda could not read the menu's request; sending it again." end
	return "Rakoda refused the menu's request; nothing was changed."
end

-- The menu.

local VK_F6 = 0x75
local VK_ESC = 0x1B
local VK_ENTER = 0x0D
local OPEN_RENEWAL = 0.5 -- seconds; the plugin's hold lapses 1.25 s after the last renewal
local NOTICE_SECONDS = 6
local ERASE_SECONDS = 4 -- for the confirming second click
local WHEEL_NOTCH = 120
local SCROLL_STEP = 40

local PANEL_X = 32
local PANEL_Y = 16
local PANEL_W = 720
local PAD = 16
local TITLE_SIZE = 22
local TEXT_SIZE = 15
local SMALL_SIZE = 13
local BUTTON_H = 26
local ROW = 32
local STATUS_H = 76

local COLOR = {
	panel = 0x141a22ee,
	border = 0x3c4858ff,
	text = 0xe8edf2ff,
	dim = 0x8d98a8ff,
	disabled_text = 0x5a6474ff,
	button = 0x2b3644ff,
	hover = 0x3d4d62ff,
	disabled = 0x1f262fff,
	selected = 0x2f6fd0ff,
	warning = 0x6e1f22ff,
	warning_text = 0xffd9d9ff,
	notice = 0xffc857ff,
	good = 0x7fd18bff,
	bar = 0x26303cff,
	bar_fill = 0x4c9affff,
	cursor = 0xffffffff,
	cursor_edge = 0x000000ff,
}

local PAGES = { "Stance", "Profile", "Loftra" }

local menu = {
	open = false,
	f6_was_down = false,
	page = "Stance",
	scroll = 0,
	y = 0, -- top of the next row while a page is drawn
	clicks_seen = nil, -- press count already handled; set from the first sound state
	wheel_seen = 0,
	notice_until = 0,
	erase_until = 0, -- Erase waits for its second click until then
	unsaved_notice_until = 0, -- closed with unsaved changes: a line says so until then
	erase_generation = "",
	esc_was_down = false,
	enter_was_down = false,
	capturing = false, -- a capture was armed at the last frame
	state = {},
	button_count = 0,
	buttons = {},
	drawn_count = 0, -- buttons of the frame the player saw
	drawn = {},
}
Rakoda.menu = menu

-- A notice lasts until it times out, the menu closes, the vehicle changes or a new status comes:
-- it belongs to the vehicle and status of the first frame that shows it.
local function set_notice(text)
	menu.notice = text
	menu.notice_until = host.now() + NOTICE_SECONDS
	menu.notice_generation = nil
	menu.notice_status = nil
end

local function notice_current(state)
	if not menu.notice or host.now() >= menu.notice_until then return false end
	if not state then return true end
	if menu.notice_generation == nil then
		menu.notice_generation, menu.notice_status = state.generation, state.status
	end
	return state.generation == menu.notice_generation and state.status == menu.notice_status
end

-- The block now, or nil and why the menu cannot act on it.
local function sound_state()
	local bytes = Rakoda.read_block()
	if not bytes then return nil, "Rakoda's state could not be read; retrying." end
	local state = Rakoda.decode(bytes, menu.state)
	if not state then
		return nil, "Rakoda is not running, or its version does not match this menu."
	end
	if state.session ~= SESSION then
		return nil, "This menu is from an earlier start of Rakoda; reload the scripts."
	end
	if not state.active then return nil, "Rakoda has stopped." end
	return state
end

local function send(state, name)
	local ok, problem = Rakoda.send(state, name)
	if not ok then set_notice(problem) end
	return ok
end

-- Values in player units.

local function signed(value)
	if value > 0 then return "+" .. tostring(value) end
	return tostring(value)
end

local function tenths(value)
	local sign = ""
	if value < 0 then
		sign = "-"
		value = -value
	end
	return sign .. tostring(math.floor(value / 10)) .. "." .. tostring(value % 10)
end

local function mm(value)
	return signed(value) .. " mm"
end

local function degrees(value)
	if value > 0 then return "+" .. tenths(value) .. "°" end
	return tenths(value) .. "°"
end

local function percent(value)
	return tostring(value) .. " %"
end

local KEY_NAMES = {
	[8] = "Backspace", [9] = "Tab", [13] = "Enter", [19] = "Pause", [20] = "Caps Lock",
	[27] = "Esc", [32] = "Space", [33] = "Page Up", [34] = "Page Down", [35] = "End",
	[36] = "Home", [37] = "Left", [38] = "Up", [39] = "Right", [40] = "Down", [45] = "Insert",
	[46] = "Delete", [106] = "Num *", [107] = "Num +", [109] = "Num -", [110] = "Num .",
	[111] = "Num /", [144] = "Num Lock", [145] = "Scroll Lock", [186] = ";", [187] = "=",
	[188] = ",", [189] = "-", [190] = ".", [191] = "/", [192] = "`", [219] = "[",
	[220] = "\\", [221] = "]", [222] = "'",
}

-- A preset key as the player presses it.
function Rakoda.key_text(key, modifiers)
	if key == 0 then return "none" end
	local name = KEY_NAMES[key]
	if not name then
		if (key >= 0x30 and key <= 0x39) or (key >= 0x41 and key <= 0x5a) then
			name = string.char(key)
		elseif key >= 0x60 and key <= 0x69 then
			name = "Num " .. tostring(key - 0x60)
		elseif key >= 0x70 and key <= 0x87 then
			name = "F" .. tostring(key - 0x6f)
		else
			name = "Key " .. tostring(key)
		end
	end
	local prefix = ""
	if bit(modifiers, 0) then prefix = prefix .. "Ctrl+" end
	if bit(modifiers, 1) then prefix = prefix .. "Shift+" end
	if bit(modifiers, 2) then prefix = prefix .. "Alt+" end
	return prefix .. name
end

-- `state` given: a preset with nothing stored says so wherever it is named.
local function slot_text(slot, state)
	if slot < 1 or slot > 3 then return "None" end
	if state and not state.stored[slot] then return "Preset " .. tostring(slot) .. " (empty)" end
	return "Preset " .. tostring(slot)
end

-- The status still reads as the command that started the running move.
local function status_names_move(state)
	return state.status == "Moving to Loftra preset " .. tostring(state.target_slot) .. "."
end

local AUTO_MODES = { [0] = "deciding", [1] = "stopped", [2] = "moving", [3] = "parked" }

-- Drawing. Page rows go down from `menu.y`; one outside the page area is not drawn.

local frame = { area_top = 0, area_bottom = 0, cursor_x = nil, cursor_y = nil }

local function draw_text_centered(x, w, y, size, color, text)
	host.text(x + (w - host.text_width(text, size)) / 2, y, size, color, text)
end

local function hovered(x, y, w, h)
	local cx, cy = frame.cursor_x, frame.cursor_y
	return cx ~= nil and cx >= x and cx < x + w and cy >= y and cy < y + h
end

-- A button, remembered for the next frame's click: `command` is sent, or `page` shown. `greyed`
-- is nil for a live button, else the reason a click on it is told.
local function button(x, y, w, text, label, greyed, command, page, selected)
	local fill = COLOR.button
	local ink = COLOR.text
	if greyed then
		fill = COLOR.disabled
		ink = COLOR.disabled_text
	elseif selected then
		fill = COLOR.selected
	elseif hovered(x, y, w, BUTTON_H) then
		fill = COLOR.hover
	end
	host.fill_rect(x, y, w, BUTTON_H, fill, label)
	draw_text_centered(x, w, y + (BUTTON_H - TEXT_SIZE) / 2, TEXT_SIZE, ink, text)
	menu.button_count = menu.button_count + 1
	local b = menu.buttons[menu.button_count] or {}
	b.x, b.y, b.w, b.h = x, y, w, BUTTON_H
	b.label, b.greyed, b.command, b.page = label, greyed, command, page
	menu.buttons[menu.button_count] = b
end

-- The next row's top if visible, else nil.
local function row(height)
	local top = menu.y - menu.scroll
	menu.y = menu.y + height
	if top < frame.area_top or top + height > frame.area_bottom then return nil end
	return top
end

-- Row title, command word, button label word, block field, format, bounds and step.
local SETTINGS = {
	{ "Ride height", "height", "height", "_height_mm", mm, -200, 200, "5 mm" },
	{ "Camber", "camber", "camber", "_camber_tenths", degrees, -150, 150, "0.1°" },
	{ "Track width", "width", "track width", "_track_width_mm", mm, -200, 200, "5 mm" },
	{ "Wheel diameter", "diameter", "wheel diameter", "_wheel_diameter_percent", percent, 75, 120, "1 %" },
	{ "Wheel width", "wheel_width", "wheel width", "_wheel_width_percent", percent, 75, 150, "1 %" },
}
local AXLES = { { "front", "Front" }, { "rear", "Rear" } }

local NO_VEHICLE = "Get into a four-wheel vehicle first."
local NO_PLATE = "This car has no readable number plate, so it can have no profile."
local UNREAD_PROFILE = "This car's profile cannot be read; the host log names the file and why."
local UNREAD_WAY_OUT = "Mend the file, or Erase on the Profile page (its Loftra presets go too)."
local UNREAD_REASON = "Nothing changes on this car until its profile can be read."

-- Why a button acting on the vehicle is greyed, or nil.
local function tracked_reason(state)
	if state.keyless and not state.tracked then return NO_PLATE end
	if not state.tracked then return NO_VEHICLE end
	return nil
end

-- Every change also waits for the profile.
local function vehicle_reason(state, loftra)
	local reason = tracked_reason(state)
	if reason then return reason end
	if not state.profile_read then
		if loftra then return "Loftra waits until this car's profile can be read." end
		return UNREAD_REASON
	end
	return nil
end

-- Save is refused while the stance is not applied: the profile would not be what the car shows.
local function save_reason(state)
	local reason = vehicle_reason(state)
	if not reason and not state.geometry_applied then
		reason = "The stance is not on the car yet, so there is nothing true to save."
	end
	return reason
end

-- Greyed at a bound, naming it.
local function limit_reason(name, value, bound, format, word)
	if value == bound then return name .. " is at its " .. word .. ", " .. format(bound) .. "." end
	return nil
end

local function draw_stance(state, x)
	local greyed = vehicle_reason(state)
	local label_w = 170
	local group_w = 230
	local hint = "Point at a value to see its range."
	local top = row(ROW)
	if top then
		for a = 1, 2 do
			local gx = x + PAD + label_w + (a - 1) * (group_w + 24)
			draw_text_centered(gx, 168, top + 6, TEXT_SIZE, COLOR.dim, AXLES[a][2])
		end
	end
	for s = 1, #SETTINGS do
		local setting = SETTINGS[s]
		local format, low, high = setting[5], setting[6], setting[7]
		top = row(ROW)
		if top then
			host.text(x + PAD, top + 5, TEXT_SIZE, COLOR.text, setting[1])
			for a = 1, 2 do
				local axle, title = AXLES[a][1], AXLES[a][2]
				local gx = x + PAD + label_w + (a - 1) * (group_w + 24)
				local command = axle .. "_" .. setting[2]
				local name = title .. " " .. setting[3]
				local told = title .. " " .. string.lower(setting[1])
				local number = state[axle .. setting[4]]
				button(gx, top, 30, "-", name .. " -",
					greyed or limit_reason(told, number, low, format, "lowest"), command .. "_down")
				local ink = COLOR.text
				if greyed then ink = COLOR.disabled_text end
				draw_text_centered(gx + 34, 100, top + 5, TEXT_SIZE, ink, format(number))
				button(gx + 138, top, 30, "+", name .. " +",
					greyed or limit_reason(told, number, high, format, "highest"), command .. "_up")
				button(gx + 174, top, 56, "reset", name .. " reset", greyed, command .. "_reset")
				if hovered(gx, top, group_w, ROW) then
					hint = told .. ": " .. format(low) .. " to " .. format(high) .. ", in steps of "
						.. setting[8] .. "."
				end
			end
		end
	end
	top = row(ROW)
	if top then host.text(x + PAD, top + 8, SMALL_SIZE, COLOR.dim, hint) end
	top = row(ROW)
	if top then
		button(x + PAD, top, 100, "Save", "Save", save_reason(state), "save")
		local told, ink = "Saved for this car.", COLOR.dim
		if state.unsaved then told, ink = "Not saved: Save keeps these values for this car.", COLOR.notice end
		if state.tracked and state.profile_read then host.text(x + PAD + 116, top + 5, TEXT_SIZE, ink, told) end
	end
end

-- Caption, command, what it does, why it is greyed (nil: never).
local PROFILE_ACTIONS = {
	{ "Save", "save", "Keep these values for this vehicle.", save_reason },
	{ "Load", "load", "Bring back this vehicle's saved values.", vehicle_reason },
	{ "Reset", "reset", "Back to the game's own stance.", vehicle_reason },
	{ "Erase", "erase", "Delete this car's profile and its Loftra presets.", tracked_reason },
	{ "Capture", "capture", "Write what Rakoda sees of the wheels to diagnostics.", tracked_reason },
	{ "Status", "status", "Write the status line to the host log.", nil },
}

local function yes_no(value)
	if value then return "yes" end
	return "no"
end

-- Erase sends only on a second click within ERASE_SECONDS, for the same vehicle.
local function erase_armed(state)
	return host.now() < menu.erase_until and state.generation == menu.erase_generation
end

local function draw_profile(state, x)
	for i = 1, #PROFILE_ACTIONS do
		local action = PROFILE_ACTIONS[i]
		local top = row(ROW)
		if top then
			local greyed
			if action[4] then greyed = action[4](state) end
			local caption, told, ink = action[1], action[3], COLOR.text
			if action[2] == "erase" and erase_armed(state) then
				caption, ink = "Confirm", COLOR.notice
				told = "Again within " .. ERASE_SECONDS .. " s deletes the profile and Loftra presets."
			end
			button(x + PAD, top, 100, caption, action[1], greyed, action[2], nil, ink == COLOR.notice)
			host.text(x + PAD + 116, top + 5, TEXT_SIZE, ink, told)
		end
	end
	local top = row(ROW)
	if top then
		host.text(x + PAD, top + 8, SMALL_SIZE, COLOR.dim,
			"Profile read: " .. yes_no(state.profile_read) .. "    Stance applied: "
				.. yes_no(state.geometry_applied))
	end
	top = row(ROW - 8 + 18)
	if top then
		host.text(x + PAD, top, SMALL_SIZE, COLOR.dim, "Diagnostics for bug reports, not settings:")
		host.text(x + PAD, top + 18, SMALL_SIZE, COLOR.dim,
			"Wheel sizes: " .. tostring(state.dimension_checks) .. " checks, "
				.. tostring(state.dimension_writes) .. " writes, "
				.. tostring(state.native_mesh_refreshes) .. " mesh refreshes, "
				.. tostring(state.dimension_invalid) .. " failures")
	end
end

local PRESET_H = 64

local function preset_axle_text(values, axle, title)
	return title .. ": height " .. mm(values[axle .. "_height_mm"]) .. ", camber "
		.. degrees(values[axle .. "_camber_tenths"]) .. ", track width "
		.. mm(values[axle .. "_track_width_mm"])
end

local function draw_preset(state, x, slot, greyed)
	local top = row(PRESET_H)
	if not top then return end
	local n = tostring(slot)
	local stored = state.stored[slot]
	host.text(x + PAD, top + 5, TEXT_SIZE, COLOR.text, "Preset " .. n)
	if stored then
		host.text(x + PAD + 80, top + 6, SMALL_SIZE, COLOR.good, "stored")
	else
		host.text(x + PAD + 80, top + 6, SMALL_SIZE, COLOR.dim, "empty")
	end
	if state.target_slot == slot then
		host.text(x + PAD + 136, top + 6, SMALL_SIZE, COLOR.text, "last applied")
	end
	local capturing = state.capture_slot == slot
	local key_text
	local key_color = COLOR.text
	if capturing then
		key_text = "press a key or Esc"
		key_color = COLOR.notice
	else
		local keys = state.preset_keys[slot]
		key_text = "key " .. Rakoda.key_text(keys.key, keys.modifiers)
	end
	host.text(x + PAD + 244, top + 6, SMALL_SIZE, key_color, key_text)
	local bx = x + PANEL_W - PAD - 246
	button(bx, top, 56, "Save", "Save preset " .. n, greyed, "air_save_" .. n)
	local apply_greyed = greyed
	if not stored then apply_greyed = apply_greyed or "Save this preset first." end
	button(bx + 62, top, 60, "Apply", "Apply preset " .. n, apply_greyed, "air_apply_" .. n)
	if capturing then
		button(bx + 128, top, 118, "Cancel", "Cancel binding", nil, "air_bind_cancel")
	else
		button(bx + 128, top, 52, "Bind", "Bind preset " .. n, nil, "air_bind_" .. n)
		local unbind_greyed
		if state.preset_keys[slot].key == 0 then unbind_greyed = "No key is bound to this preset." end
		button(bx + 186, top, 60, "Unbind", "Unbind preset " .. n, unbind_greyed, "air_unbind_" .. n)
	end
	if not stored then
		host.text(x + PAD, top + 30, SMALL_SIZE, COLOR.dim, "Nothing stored yet: Save keeps the current stance here.")
		return
	end
	for a = 1, 2 do
		host.text(x + PAD, top + 14 + 16 * a, SMALL_SIZE, COLOR.dim,
			preset_axle_text(state.presets[slot], AXLES[a][1], AXLES[a][2]))
	end
end

local function setting_row(x, title, value)
	local top = row(ROW)
	if top then
		host.text(x + PAD, top + 5, TEXT_SIZE, COLOR.dim, title)
		host.text(x + PAD + 150, top + 5, TEXT_SIZE, COLOR.text, value)
	end
	return top
end

local AUTO_CHOICES = {
	{ "While moving", "moving_slot", "Moving preset", "air_moving" },
	{ "While stopped", "stopped_slot", "Stopped preset", "air_stopped" },
	{ "When parked", "parked_slot", "Parked preset", "air_parked" },
}
local ORDERS = {
	{ "Both axles", "air_order_all" },
	{ "Front first", "air_order_front" },
	{ "Rear first", "air_order_rear" },
}

local function draw_loftra(state, x)
	local greyed = vehicle_reason(state, true)
	local top = row(22)
	if top then
		host.text(x + PAD, top, SMALL_SIZE, COLOR.dim,
			"Save stores the stance set on the Stance page; wheel sizes stay as they are.")
	end
	for slot = 1, 3 do
		draw_preset(state, x, slot, greyed)
	end
	local right = x + PANEL_W - PAD
	local auto_text, auto_button = "Off", "Turn on"
	if state.loftra_automatic then auto_text, auto_button = "On", "Turn off" end
	top = setting_row(x, "Automatic", auto_text)
	if top then
		button(right - 100, top, 100, auto_button, "Automatic mode", greyed, "air_auto")
	end
	for i = 1, #AUTO_CHOICES do
		local choice = AUTO_CHOICES[i]
		top = setting_row(x, choice[1], slot_text(state[choice[2]], state))
		if top then button(right - 100, top, 100, "Next", choice[3], greyed, choice[4]) end
	end
	local function seconds(ms) return string.format("%.2f s", ms / 1000) end
	top = setting_row(x, "Move time", seconds(state.duration_ms) .. "  (0.25 to 10.00 s)")
	if top then
		button(right - 206, top, 100, "Faster", "Faster",
			greyed or limit_reason("The move time", state.duration_ms, 250, seconds, "shortest"), "air_faster")
		button(right - 100, top, 100, "Slower", "Slower",
			greyed or limit_reason("The move time", state.duration_ms, 10000, seconds, "longest"), "air_slower")
	end
	top = setting_row(x, "Axle order", "")
	if top then
		for i = 1, #ORDERS do
			button(x + PAD + 150 + (i - 1) * 124, top, 118, ORDERS[i][1], ORDERS[i][1], greyed,
				ORDERS[i][2], nil, state.order == i - 1)
		end
	end
	local mode = "automatic mode is off"
	if state.loftra_automatic then mode = AUTO_MODES[state.auto_mode] or "deciding" end
	if state.loftra_automatic and state.auto_hold then mode = mode .. ", holding a manual choice" end
	setting_row(x, "Now", mode .. ", last speed " .. tenths(math.floor(state.last_speed / 10)) .. " km/h")
	top = row(ROW)
	if top then
		if state.motion_running then
			local progress = math.max(0, math.min(1000, state.motion_progress))
			if status_names_move(state) then
				host.text(x + PAD, top + 5, TEXT_SIZE, COLOR.dim, "Move")
			else
				host.text(x + PAD, top + 5, TEXT_SIZE, COLOR.dim, "Moving to")
				host.text(x + PAD + 150, top + 5, TEXT_SIZE, COLOR.text, slot_text(state.target_slot))
			end
			host.fill_rect(x + PAD + 260, top + 7, 300, 12, COLOR.bar)
			host.fill_rect(x + PAD + 260, top + 7, 300 * progress / 1000, 12, COLOR.bar_fill)
			host.text(x + PAD + 572, top + 5, TEXT_SIZE, COLOR.text,
				tostring(math.floor(progress / 10)) .. " %")
		else
			host.text(x + PAD, top + 5, TEXT_SIZE, COLOR.dim, "No move in progress.")
		end
	end
end

local PAGE_DRAW = { Stance = draw_stance, Profile = draw_profile, Loftra = draw_loftra }
local PAGE_HEIGHT = { Stance = 8 * ROW, Profile = 7 * ROW + ROW - 8 + 18, Loftra = 22 + 3 * PRESET_H + 8 * ROW }

-- At most two lines, broken at blanks.
local function wrap(text, chars)
	if #text <= chars then return text, nil end
	local cut = chars
	while cut > 1 and string.sub(text, cut + 1, cut + 1) ~= " " do
		cut = cut - 1
	end
	if cut <= 1 then cut = chars end
	return string.sub(text, 1, cut), string.sub(text, cut + 2, cut + 1 + chars)
end

local function draw_cursor(x, y)
	for width = 4, 2, -2 do
		local ink = COLOR.cursor
		if width == 4 then ink = COLOR.cursor_edge end
		host.line(x, y, x, y + 17, width, ink)
		host.line(x, y, x + 12, y + 12, width, ink)
		host.line(x, y + 17, x + 12, y + 12, width, ink)
	end
end

-- Game window client coordinates to drawing coordinates.
local function to_screen(state, px, py, screen_w, screen_h)
	local p = state.pointer
	if p.client_width > 0 and p.client_height > 0 then
		return px * screen_w / p.client_width, py * screen_h / p.client_height
	end
	return px, py
end

local function draw_menu(state, problem, screen_w, screen_h)
	menu.button_count = 0
	local x = PANEL_X
	local warnings = {}
	if state and not state.pointer.guard_complete then
		warnings[1] = "Input guard incomplete: clicks in this menu may reach the game."
	end
	if state and state.tracked and not state.profile_read then
		warnings[#warnings + 1] = UNREAD_PROFILE
		warnings[#warnings + 1] = UNREAD_WAY_OUT
	end
	local fixed = PAD + 36 + 28 + 40 + STATUS_H + PAD + 32 * #warnings
	local natural = fixed + 40
	if state then natural = fixed + PAGE_HEIGHT[menu.page] + 8 end
	local height = math.min(natural, screen_h - 2 * PANEL_Y)
	local y = PANEL_Y
	host.fill_rect(x - 1, y - 1, PANEL_W + 2, height + 2, COLOR.border)
	host.fill_rect(x, y, PANEL_W, height, COLOR.panel)

	local top = y + PAD
	host.text(x + PAD, top, TITLE_SIZE, COLOR.text, "Rakoda")
	host.text(x + PAD + 96, top + 6, SMALL_SIZE, COLOR.dim, "stance and Loftra air suspension")
	host.text(x + PANEL_W - PAD - 220, top + 6, SMALL_SIZE, COLOR.dim, "F6 or Esc closes")
	button(x + PANEL_W - PAD - 80, top - 2, 80, "Close", "Close", nil, "ui_close")
	top = top + 36

	if state then
		if state.tracked then
			local model = string.gsub(state.model, "^0+", "")
			if model == "" then model = "0" end
			host.text(x + PAD, top, TEXT_SIZE, COLOR.text,
				"Vehicle: model 0x" .. model .. ", plate " .. state.plate)
			if state.unsaved then
				host.text(x + PANEL_W - PAD - 140, top, TEXT_SIZE, COLOR.notice, "not saved")
			end
		elseif state.keyless then
			host.text(x + PAD, top, TEXT_SIZE, COLOR.notice, NO_PLATE)
		else
			host.text(x + PAD, top, TEXT_SIZE, COLOR.notice,
				"Get into a four-wheel vehicle to change its stance.")
		end
	end
	top = top + 28
	for i = 1, #warnings do
		host.fill_rect(x + PAD, top - 4, PANEL_W - 2 * PAD, 26, COLOR.warning)
		host.text(x + PAD + 8, top, TEXT_SIZE, COLOR.warning_text, warnings[i])
		top = top + 32
	end

	if state then
		for i = 1, #PAGES do
			local page = PAGES[i]
			button(x + PAD + (i - 1) * 116, top, 110, page, page, nil, nil, page,
				menu.page == page)
		end
	end
	top = top + 40
	host.line(x + PAD, top - 6, x + PANEL_W - PAD, top - 6, 1, COLOR.border)

	frame.area_top = top
	frame.area_bottom = y + height - PAD - STATUS_H
	if state then
		local overflow = math.max(0, PAGE_HEIGHT[menu.page] + 8 - (frame.area_bottom - top))
		menu.scroll = math.max(0, math.min(menu.scroll, overflow))
		menu.y = top
		PAGE_DRAW[menu.page](state, x)
	else
		host.text(x + PAD, top, TEXT_SIZE, COLOR.notice, problem)
	end

	local status_top = y + height - PAD - STATUS_H
	host.line(x + PAD, status_top + 4, x + PANEL_W - PAD, status_top + 4, 1, COLOR.border)
	host.text(x + PAD, status_top + 12, SMALL_SIZE, COLOR.dim, "Status")
	-- Rakoda gives a car it takes up a status of its own; any other vehicle may inherit one.
	local status = ""
	if state and (state.tracked or not state.earlier_status) then status = state.status end
	local first, second = wrap(status, 70)
	host.text(x + PAD + 64, status_top + 10, TEXT_SIZE, COLOR.text, first)
	if second then host.text(x + PAD + 64, status_top + 30, TEXT_SIZE, COLOR.text, second) end
	if notice_current(state) then
		host.text(x + PAD + 64, status_top + 50, TEXT_SIZE, COLOR.notice, menu.notice)
	else
		menu.notice = nil
		-- what moves the car now, unless the status or the Loftra page says it (the automatic
		-- mode sets no status)
		if state and state.motion_running and menu.page ~= "Loftra" and not status_names_move(state) then
			host.text(x + PAD + 64, status_top + 50, TEXT_SIZE, COLOR.dim, "Now moving to "
				.. slot_text(state.target_slot) .. ", " .. math.floor(state.motion_progress / 10) .. " %")
		end
	end

	if frame.cursor_x then draw_cursor(frame.cursor_x, frame.cursor_y) end
end

-- One line over the game, not a dialog: nothing waits for it.
local function draw_unsaved_notice()
	if host.now() >= menu.unsaved_notice_until then
		menu.unsaved_notice_until = 0
		return
	end
	local text = "Rakoda: this car's stance is not saved. F6, then Save, keeps it."
	host.fill_rect(PANEL_X, PANEL_Y, host.text_width(text, TEXT_SIZE) + 2 * PAD, 30, COLOR.panel)
	host.text(PANEL_X + PAD, PANEL_Y + 7, TEXT_SIZE, COLOR.notice, text)
end

local function button_at(x, y)
	for i = menu.drawn_count, 1, -1 do
		local b = menu.drawn[i]
		if x >= b.x and x < b.x + b.w and y >= b.y and y < b.y + b.h then return b end
	end
	return nil
end

local function open_menu(state)
	menu.open = true
	-- keys already held when the menu opens are not pressed in it
	menu.esc_was_down = host.key_down(VK_ESC) == true
	menu.enter_was_down = host.key_down(VK_ENTER) == true
	menu.capturing = false
	menu.drawn_count = 0
	menu.drawn_generation = nil
	menu.last_open_sent = nil
	menu.clicks_seen = nil
end

local function close_menu(state)
	menu.open = false
	menu.drawn_count = 0
	menu.notice = nil
	menu.erase_until = 0
	if not state then return end
	if state.unsaved then menu.unsaved_notice_until = host.now() + NOTICE_SECONDS end
	-- The capture saw the closing F6 as a refused key; the cancel is what the player did.
	if state.capture_slot ~= 0 then send(state, "air_bind_cancel") end
	send(state, "ui_close")
end

-- A button clicked, or under the cursor at Enter; `aimed` is the generation it was aimed at.
local function activate(state, b, aimed)
	local erase = b.command == "erase"
	if not erase then menu.erase_until = 0 end
	if b.greyed then
		set_notice(b.greyed)
		return
	end
	if b.page then
		menu.page = b.page
		menu.scroll = 0
		return
	end
	if b.command == "ui_close" then
		close_menu(state)
		return
	end
	-- never act on a vehicle other than the one shown at the press
	if state.generation ~= menu.drawn_generation or state.generation ~= aimed then
		set_notice("The vehicle changed; nothing was sent. Check and click again.")
		return
	end
	if erase and not erase_armed(state) then
		menu.erase_until, menu.erase_generation = host.now() + ERASE_SECONDS, state.generation
		return
	end
	menu.erase_until = 0
	menu.notice = nil -- the status answers now
	send(state, b.command)
end

-- A key that went down since the last frame.
local function key_pressed(key, field)
	local down = host.key_down(key) == true
	local pressed = down and not menu[field]
	menu[field] = down
	return pressed
end

-- Esc closes, Enter is a click at the cursor. While a preset key is being captured, both are
-- the capture's, also in the frame after it ended: the host may run the plugin's tick, which
-- takes the key, before this frame.
local function handle_keys(state)
	local esc = key_pressed(VK_ESC, "esc_was_down")
	local enter = key_pressed(VK_ENTER, "enter_was_down")
	local captured = menu.capturing
	menu.capturing = state.capture_slot ~= 0
	if captured or menu.capturing then return end
	if esc then
		close_menu(state)
	elseif enter and frame.cursor_x then
		local b = button_at(frame.cursor_x, frame.cursor_y)
		if b then activate(state, b, menu.drawn_generation) end
	end
end

-- A click completed since the last frame, on the frame the player saw.
local function handle_click(state, screen_w, screen_h)
	local p = state.pointer
	if menu.clicks_seen == nil then menu.clicks_seen, menu.press_seen = p.press_count, p.press_count end
	-- A new press is aimed at the frame the player saw as it began.
	if p.press_count ~= menu.press_seen then
		menu.press_seen, menu.press_generation = p.press_count, menu.drawn_generation
	end
	if p.press_count == menu.clicks_seen or p.release_count ~= p.press_count then return end
	menu.clicks_seen = p.press_count
	local b = button_at(to_screen(state, p.press_x, p.press_y, screen_w, screen_h))
	if b then activate(state, b, menu.press_generation) end
end

local function handle_wheel(state)
	local wheel = state.pointer.wheel
	if menu.clicks_seen == nil then menu.wheel_seen = wheel end
	local delta = wheel - menu.wheel_seen
	menu.wheel_seen = wheel
	if delta ~= 0 then
		menu.scroll = math.max(0, menu.scroll - delta / WHEEL_NOTCH * SCROLL_STEP)
	end
end

local function menu_frame()
	local down = host.key_down(VK_F6) == true
	local pressed = down and not menu.f6_was_down
	menu.f6_was_down = down
	if not menu.open and not pressed then
		if menu.unsaved_notice_until > 0 then draw_unsaved_notice() end
		return
	end
	menu.unsaved_notice_until = 0
	local state, problem = sound_state()
	if not menu.open then
		open_menu(state)
	elseif pressed then
		close_menu(state)
		return
	end
	local screen_w, screen_h = host.screen_size()
	frame.cursor_x = nil
	if state then
		local now = host.now()
		if not menu.last_open_sent or now - menu.last_open_sent >= OPEN_RENEWAL then
			if send(state, "ui_open") then menu.last_open_sent = now end
		end
		handle_wheel(state)
		handle_click(state, screen_w, screen_h)
		if not menu.open then return end
		local p = state.pointer
		if p.cursor_valid and not p.look_mode then
			frame.cursor_x, frame.cursor_y = to_screen(state, p.cursor_x, p.cursor_y, screen_w,
				screen_h)
		end
		handle_keys(state)
		if not menu.open then return end
		local notice = Rakoda.recover_refused_file(state)
		if notice then set_notice(notice) end
	end
	draw_menu(state, problem, screen_w, screen_h)
	-- the next frame's click is aimed at these buttons
	menu.buttons, menu.drawn = menu.drawn, menu.buttons
	menu.drawn_count = menu.button_count
	if state then menu.drawn_generation = state.generation end
end

-- Every host frame; no error reaches the host.
function Rakoda.frame()
	local ok, problem = pcall(menu_frame)
	if not ok then
		menu.failed_frames = (menu.failed_frames or 0) + 1
		menu.last_error = tostring(problem)
		pcall(set_notice, "The menu met an error and carries on.")
	end
end

if type(host.on_frame) == "function" then host.on_frame(Rakoda.frame) end

return Rakoda
