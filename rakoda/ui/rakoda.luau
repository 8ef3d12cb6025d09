-- Rakoda's menu (docs/menu-adapter.md), installed and stamped by the plugin at every start.
-- Every host function is reached through `host`: read_memory(address, n), write_data_file(name,
-- text), on_frame(fn), key_down(vk), pad(index), screen_size(), fill_rect(x, y, w, h, rgba, label),
-- line(x1, y1, x2, y2, width, rgba), text(x, y, size, rgba, s), text_width(s, size), now().

-- adapter begins
local vorn_api = vorn or {}
local host = {
	read_memory = vorn_api.read_memory,
	write_data_file = vorn_api.write_data_file,
	on_frame = vorn_api.on_frame,
	key_down = vorn_api.key_down,
	pad = vorn_api.pad or function(_index: number): number? return nil end,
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
		"unsaved", "earlier_status", "chords_offered", "chords_unreadable" } },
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
		local chord = u32(bytes, 440 + (slot - 1) * 4) -- held button low, pressed high
		keys.hold, keys.press = chord % 65536, math.floor(chord / 65536)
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

-- Commands the file takes now without pushing out one the plugin has not read yet.
function Rakoda.room(state)
	return MAX_FILE_COMMANDS - math.max(0, last_sent_id - state.last_command_id)
end

-- `name`, `count` times (once if nil) in one write, for the vehicle `state` was read for; true,
-- or false and a sentence for the menu.
function Rakoda.send(state, name, count)
	count = math.min(count or 1, MAX_FILE_COMMANDS)
	if not Rakoda.valid_name(name) then
		return false, "The menu refused an invalid command name."
	end
	if not is_hex16(SESSION) or not is_hex16(state.generation) then
		return false, "This menu was not installed by Rakoda; nothing was sent."
	end
	local id = last_sent_id
	if state.last_command_id > id then id = state.last_command_id end
	if id + count > MAX_COMMAND_ID then
		return false, "The menu has run out of command numbers; restart the game."
	end
	local before = sent
	sent = {}
	for i = math.max(1, #before + count - MAX_FILE_COMMANDS + 1), #before do
		sent[#sent + 1] = before[i]
	end
	for i = 1, count do
		sent[#sent + 1] = { id = id + i, generation = state.generation, name = name }
	end
	if not write_commands() then
		-- kept, they would run unasked with the next write
		sent = before
		return false, "Could not write Rakoda's command file; nothing was sent."
	end
	last_sent_id = id + count
	awaited_id = last_sent_id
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
local VK_SHIFT = 0x10
local OPEN_RENEWAL = 0.5 -- seconds; the plugin's hold lapses 1.25 s after the last renewal
local NOTICE_SECONDS = 6
local ERASE_SECONDS = 4 -- for the confirming second click
local WHEEL_NOTCH = 120
local SCROLL_STEP = 40

-- The keyboard and the pads: each input's name, its pad buttons (XInput wButtons bits; the left
-- stick pushed half way counts as the D-pad) and its keys.
local INPUTS = {
	{ "up", 0x0001, 0x26 },
	{ "down", 0x0002, 0x28 },
	{ "left", 0x0004, 0x25 },
	{ "right", 0x0008, 0x27 },
	{ "tab", 0, 0x09 },
	{ "press", 0x1000, 0x0D, 0x20 },
	{ "back", 0x2000, 0x1B },
	{ "page_back", 0x0100, 0x21 },
	{ "page_on", 0x0200, 0x22 },
}
local REPEATING = { "up", "down", "left", "right", "tab" }
local PAD_B = 0x2000
local PAD_BUTTONS = 0xF3FF -- the bits a pad has
local PAD_CHORD = 0x00C0 -- both sticks pressed in: opens and closes the menu, used alone by no driving control
local STICK_FAR = 16384
local TRIGGER_FAR = 64
local STEPS_AT_ONCE = 10 -- with Shift or a trigger held

-- A held button steps at once and repeats after REPEAT_DELAY: the focus at NAVIGATE_RATE steps a
-- second, a value from REPEAT_RATE, faster by REPEAT_GAIN every second up to REPEAT_MAX.
local REPEAT_DELAY = 0.4
local NAVIGATE_RATE = 8
local REPEAT_RATE = 12
local REPEAT_GAIN = 18
local REPEAT_MAX = 45
local REPEAT_BURST = 4 -- steps in one frame at most, after a slow one

-- Layout in menu units: pixels of a surface 1080 lines high, scaled to the surface drawn on.
local UNIT_LINES = 1080
local PANEL_X = 32
local PANEL_Y = 16
local PANEL_W = 720
local PAD = 16
local TITLE_SIZE = 22
local TEXT_SIZE = 15
local SMALL_SIZE = 13
local BUTTON_H = 26
local ROW = 32
local HELP_H = 50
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
	focus = 0xffe066ff,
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
local HELP = {
	"Keys: Up/Down/Tab move, Left/Right change, Enter presses, PgUp/PgDn pages, Esc closes.",
	"Pad: D-pad or stick, A presses, LB/RB pages, B closes. Shift or a trigger: ten steps.",
	"Hold Ctrl to look around with the menu open.",
}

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
	capturing = false, -- a capture was armed at the last frame
	state = {},
	button_count = 0,
	buttons = {},
	drawn_count = 0, -- buttons of the frame the player saw
	drawn = {},
	-- focus stops, each a run of buttons the focus treats as one control; the same twice
	stop_count = 0,
	stops = {},
	drawn_stop_count = 0,
	drawn_stops = {},
	first_page_stop = 1,
	focus_id = nil, -- the focused stop by the label of its first button, and its button
	focus_index = nil,
	focus_item = 1,
	hover_label = nil,
	reveal = false, -- scroll to the focus in the next frame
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

local function send(state, name, count)
	local ok, problem = Rakoda.send(state, name, count)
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

-- Pad buttons by wButtons bit, 0x0001 first; the two bits no pad has are false.
local PAD_NAMES = { "D-pad Up", "D-pad Down", "D-pad Left", "D-pad Right", "Start", "Back", "L3",
	"R3", "LB", "RB", false, false, "A", "B", "X", "Y" }

local function pad_name(button)
	for i = 1, #PAD_NAMES do
		if button == 2 ^ (i - 1) and PAD_NAMES[i] then return PAD_NAMES[i] end
	end
	return string.format("0x%04x", button)
end

-- A preset's pad chord, the button held first.
function Rakoda.chord_text(hold, press)
	if hold == 0 then return "none" end
	return pad_name(hold) .. " + " .. pad_name(press)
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

-- Drawing, in menu units: `scale` surface pixels each. Page rows go down from `menu.y`; one
-- outside the page area is laid out (its buttons can take the focus) but not drawn.

local scale = 1
local frame = { area_top = 0, area_bottom = 0, cursor_x = nil, cursor_y = nil, hidden = false, in_page = false,
	ring = {}, hover_x = nil, hover_y = nil }

local function scaled_rect(x, y, w, h, color, label)
	host.fill_rect(x * scale, y * scale, w * scale, h * scale, color, label)
end

local function scaled_line(x1, y1, x2, y2, width, color)
	host.line(x1 * scale, y1 * scale, x2 * scale, y2 * scale, width * scale, color)
end

local function scaled_text(x, y, size, color, text)
	host.text(x * scale, y * scale, size * scale, color, text)
end

local function nothing() end

-- Widths in menu units, by size and text: the same few texts come every frame. Forgotten when
-- the scale changes, and when they grow many.
local widths = {}
local width_count = 0

-- The surface's size; the scale grows with its height, as far as the panel fits its width.
local function fit_surface()
	local screen_w, screen_h = host.screen_size()
	local now = math.max(1, math.min(screen_h / UNIT_LINES, screen_w / (PANEL_W + 2 * PANEL_X)))
	if now ~= scale then
		scale, widths, width_count, frame.hidden = now, {}, 0, nil
	end
	return screen_w, screen_h
end

-- What draws now: the host itself at scale 1, nothing for a hidden row.
local rect, stroke, write = host.fill_rect, host.line, host.text

local function show(hidden)
	if hidden == frame.hidden then return end
	frame.hidden = hidden
	if hidden then
		rect, stroke, write = nothing, nothing, nothing
	elseif scale == 1 then
		rect, stroke, write = host.fill_rect, host.line, host.text
	else
		rect, stroke, write = scaled_rect, scaled_line, scaled_text
	end
end

local function measure(text, size)
	local sized = widths[size]
	if not sized then
		sized = {}
		widths[size] = sized
	end
	local width = sized[text]
	if not width then
		if width_count > 1000 then
			widths, width_count = {}, 0
			return measure(text, size)
		end
		width = host.text_width(text, size * scale) / scale
		sized[text] = width
		width_count = width_count + 1
	end
	return width
end

local function draw_text_centered(x, w, y, size, color, text)
	if frame.hidden then return end
	write(x + (w - measure(text, size)) / 2, y, size, color, text)
end

local function hovered(x, y, w, h)
	local cx, cy = frame.cursor_x, frame.cursor_y
	return cx ~= nil and cx >= x and cx < x + w and cy >= y and cy < y + h
end

-- A focus stop: the buttons drawn after it until the next one. A "setting" steps its value with
-- Left and Right (its buttons `down` and `up`); a "row" moves the focus along its buttons.
-- `default` is the button the focus starts on (0: none).
local function stop(kind, default, down, up)
	menu.stop_count = menu.stop_count + 1
	local s = menu.stops[menu.stop_count] or {}
	s.kind, s.default, s.down, s.up = kind, default or 1, down, up
	s.first, s.id, s.page = menu.button_count + 1, nil, frame.in_page
	menu.stops[menu.stop_count] = s
end

-- How far a value's - or + may go: its block field, bound, and change per command; the notice
-- when it gets there. By command.
local LIMITS = {}

-- A button, remembered for the next frame's click and focus: `command` is sent, or `page` shown.
-- `greyed` is nil for a live button, else the reason a click on it is told.
local function button(x, y, w, text, label, greyed, command, page, selected)
	local s = menu.stops[menu.stop_count]
	if s.id == nil then
		-- its first button names it; a stop's buttons share a row
		s.id, s.top, s.bottom, s.focused = label, y, y + BUTTON_H, label == menu.focus_id
	end
	s.last = menu.button_count + 1
	local item = s.last - s.first + 1
	local focused = s.focused and item == menu.focus_item
	local fill = COLOR.button
	local ink = COLOR.text
	if greyed then
		fill = COLOR.disabled
		ink = COLOR.disabled_text
	elseif selected then
		fill = COLOR.selected
	elseif focused or hovered(x, y, w, BUTTON_H) then
		fill = COLOR.hover
	end
	rect(x, y, w, BUTTON_H, fill, label)
	draw_text_centered(x, w, y + (BUTTON_H - TEXT_SIZE) / 2, TEXT_SIZE, ink, text)
	if focused then rect(x + 3, y + BUTTON_H - 4, w - 6, 2, COLOR.focus) end
	if s.focused and not frame.hidden then
		local r = frame.ring
		r[1], r[2] = math.min(r[1] or x, x), math.min(r[2] or y, y)
		r[3], r[4] = math.max(r[3] or x + w, x + w), math.max(r[4] or y + BUTTON_H, y + BUTTON_H)
	end
	menu.button_count = menu.button_count + 1
	local b = menu.buttons[menu.button_count] or {}
	b.x, b.y, b.w, b.h, b.hidden, b.label, b.greyed = x, y, w, BUTTON_H, frame.hidden, label, greyed
	b.command, b.page, b.limit, b.stop, b.item = command, page, LIMITS[command], menu.stop_count, item
	menu.buttons[menu.button_count] = b
end

-- The next row's top; rows outside the page area are hidden.
local function row(height)
	local top = menu.y - menu.scroll
	menu.y = menu.y + height
	show(top < frame.area_top or top + height > frame.area_bottom)
	return top
end

-- Row title, command word, button label word, block field, format, bounds, step and its size.
local SETTINGS = {
	{ "Ride height", "height", "height", "_height_mm", mm, -200, 200, "5 mm", 5 },
	{ "Camber", "camber", "camber", "_camber_tenths", degrees, -150, 150, "0.1°", 1 },
	{ "Track width", "width", "track width", "_track_width_mm", mm, -200, 200, "5 mm", 5 },
	{ "Wheel diameter", "diameter", "wheel diameter", "_wheel_diameter_percent", percent, 75, 120, "1 %", 1 },
	{ "Wheel width", "wheel_width", "wheel width", "_wheel_width_percent", percent, 75, 150, "1 %", 1 },
}
local AXLES = { { "front", "Front" }, { "rear", "Rear" } }

local function seconds(ms)
	return string.format("%.2f s", ms / 1000)
end

local function limit(command, field, bound, unit, name, word, format)
	LIMITS[command] = { field = field, bound = bound, unit = unit,
		text = name .. " is at its " .. word .. ", " .. format(bound) .. "." }
end
for _, setting in ipairs(SETTINGS) do
	for _, axle in ipairs(AXLES) do
		local command, told = axle[1] .. "_" .. setting[2], axle[2] .. " " .. string.lower(setting[1])
		limit(command .. "_down", axle[1] .. setting[4], setting[6], setting[9], told, "lowest", setting[5])
		limit(command .. "_up", axle[1] .. setting[4], setting[7], setting[9], told, "highest", setting[5])
	end
end
limit("air_faster", "duration_ms", 250, 250, "The move time", "shortest", seconds)
limit("air_slower", "duration_ms", 10000, 250, "The move time", "longest", seconds)

-- Greyed at its bound, naming it.
local function at_limit(state, command)
	local l = LIMITS[command]
	if state[l.field] == l.bound then return l.text end
	return nil
end

-- Commands of a - or + before its bound.
local function room_left(state, l)
	return math.ceil(math.abs(l.bound - state[l.field]) / l.unit)
end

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

local function draw_stance(state, x)
	local greyed = vehicle_reason(state)
	local label_w = 170
	local group_w = 230
	local hint = "Move the focus to a value to see its range."
	local top = row(ROW)
	for a = 1, 2 do
		local gx = x + PAD + label_w + (a - 1) * (group_w + 24)
		draw_text_centered(gx, 168, top + 6, TEXT_SIZE, COLOR.dim, AXLES[a][2])
	end
	for s = 1, #SETTINGS do
		local setting = SETTINGS[s]
		local format, low, high = setting[5], setting[6], setting[7]
		top = row(ROW)
		write(x + PAD, top + 5, TEXT_SIZE, COLOR.text, setting[1])
		for a = 1, 2 do
			local axle, title = AXLES[a][1], AXLES[a][2]
			local gx = x + PAD + label_w + (a - 1) * (group_w + 24)
			local command = axle .. "_" .. setting[2]
			local name = title .. " " .. setting[3]
			local number = state[axle .. setting[4]]
			stop("setting", 3, 1, 2)
			button(gx, top, 30, "-", name .. " -", greyed or at_limit(state, command .. "_down"), command .. "_down")
			local ink = COLOR.text
			if greyed then ink = COLOR.disabled_text end
			draw_text_centered(gx + 34, 100, top + 5, TEXT_SIZE, ink, format(number))
			button(gx + 138, top, 30, "+", name .. " +", greyed or at_limit(state, command .. "_up"), command .. "_up")
			button(gx + 174, top, 56, "reset", name .. " reset", greyed, command .. "_reset")
			if menu.stops[menu.stop_count].focused then
				hint = title .. " " .. string.lower(setting[1]) .. ": " .. format(low) .. " to "
					.. format(high) .. ", in steps of " .. setting[8] .. "."
			end
		end
	end
	top = row(ROW)
	write(x + PAD, top + 8, SMALL_SIZE, COLOR.dim, hint)
	top = row(ROW)
	stop("button")
	button(x + PAD, top, 100, "Save", "Save", save_reason(state), "save")
	local told, ink = "Saved for this car.", COLOR.dim
	if state.unsaved then told, ink = "Not saved: Save keeps these values for this car.", COLOR.notice end
	if state.tracked and state.profile_read then write(x + PAD + 116, top + 5, TEXT_SIZE, ink, told) end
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
		local greyed
		if action[4] then greyed = action[4](state) end
		local caption, told, ink = action[1], action[3], COLOR.text
		if action[2] == "erase" and erase_armed(state) then
			caption, ink = "Confirm", COLOR.notice
			told = "Again within " .. ERASE_SECONDS .. " s deletes the profile and Loftra presets."
		end
		stop("button")
		button(x + PAD, top, 100, caption, action[1], greyed, action[2], nil, ink == COLOR.notice)
		write(x + PAD + 116, top + 5, TEXT_SIZE, ink, told)
	end
	local top = row(ROW)
	write(x + PAD, top + 8, SMALL_SIZE, COLOR.dim,
		"Profile read: " .. yes_no(state.profile_read) .. "    Stance applied: "
			.. yes_no(state.geometry_applied))
	top = row(ROW - 8 + 18)
	write(x + PAD, top, SMALL_SIZE, COLOR.dim, "Diagnostics for bug reports, not settings:")
	write(x + PAD, top + 18, SMALL_SIZE, COLOR.dim,
		"Wheel sizes: " .. tostring(state.dimension_checks) .. " checks, "
			.. tostring(state.dimension_writes) .. " writes, "
			.. tostring(state.native_mesh_refreshes) .. " mesh refreshes, "
			.. tostring(state.dimension_invalid) .. " failures")
end

local PRESET_H = 64

local function preset_axle_text(values, axle, title)
	return title .. ": height " .. mm(values[axle .. "_height_mm"]) .. ", camber "
		.. degrees(values[axle .. "_camber_tenths"]) .. ", track width "
		.. mm(values[axle .. "_track_width_mm"])
end

local function draw_preset(state, x, slot, greyed)
	local top = row(PRESET_H)
	local n = tostring(slot)
	local stored = state.stored[slot]
	write(x + PAD, top + 5, TEXT_SIZE, COLOR.text, "Preset " .. n)
	if stored then
		write(x + PAD + 80, top + 6, SMALL_SIZE, COLOR.good, "stored")
	else
		write(x + PAD + 80, top + 6, SMALL_SIZE, COLOR.dim, "empty")
	end
	if state.target_slot == slot then
		write(x + PAD + 136, top + 6, SMALL_SIZE, COLOR.text, "last applied")
	end
	-- under the buttons: the key and the chord, or what the capture waits for
	local capturing = state.capture_slot == slot
	local keys = state.preset_keys[slot]
	local bx = x + PANEL_W - PAD - 246
	local first, second, ink = "key " .. Rakoda.key_text(keys.key, keys.modifiers), nil, COLOR.text
	if state.chords_offered or keys.hold ~= 0 then second = "pad " .. Rakoda.chord_text(keys.hold, keys.press) end
	if capturing then
		first, second, ink = "press a key or Esc", nil, COLOR.notice
		if state.chords_offered then first, second = "press a key or a pad chord", "B or Esc cancels" end
	end
	write(bx, top + 30, SMALL_SIZE, ink, first)
	if second then write(bx, top + 46, SMALL_SIZE, ink, second) end
	stop("row")
	button(bx, top, 56, "Save", "Save preset " .. n, greyed, "air_save_" .. n)
	local apply_greyed = greyed
	if not stored then apply_greyed = apply_greyed or "Save this preset first." end
	button(bx + 62, top, 60, "Apply", "Apply preset " .. n, apply_greyed, "air_apply_" .. n)
	if capturing then
		button(bx + 128, top, 118, "Cancel", "Cancel binding", nil, "air_bind_cancel")
	else
		button(bx + 128, top, 52, "Bind", "Bind preset " .. n, nil, "air_bind_" .. n)
		local unbind_greyed
		if keys.key == 0 and keys.hold == 0 then unbind_greyed = "No key or pad chord is bound to this preset." end
		button(bx + 186, top, 60, "Unbind", "Unbind preset " .. n, unbind_greyed, "air_unbind_" .. n)
	end
	if not stored then
		write(x + PAD, top + 30, SMALL_SIZE, COLOR.dim, "Nothing stored yet: Save keeps the current stance here.")
		return
	end
	for a = 1, 2 do
		write(x + PAD, top + 14 + 16 * a, SMALL_SIZE, COLOR.dim,
			preset_axle_text(state.presets[slot], AXLES[a][1], AXLES[a][2]))
	end
end

local function setting_row(x, title, value)
	local top = row(ROW)
	write(x + PAD, top + 5, TEXT_SIZE, COLOR.dim, title)
	write(x + PAD + 150, top + 5, TEXT_SIZE, COLOR.text, value)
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

local CHORDS_UNREAD = { "The chord file pad_chords.ini could not be read; the host log says why.",
	"All pad chords stay unbound until you bind one again, or mend the file." }

-- The Loftra page's rows for the pad chords: why none can be bound, a file that could not be read.
local function chord_notes_height(state)
	local h = 0
	if not state.chords_offered then h = 22 end
	if state.chords_unreadable then h = h + 2 * ROW end
	return h
end

local function draw_loftra(state, x)
	local greyed = vehicle_reason(state, true)
	local top = row(22)
	write(x + PAD, top, SMALL_SIZE, COLOR.dim,
		"Save stores the stance set on the Stance page; wheel sizes stay as they are.")
	if not state.chords_offered then
		write(x + PAD, row(22), SMALL_SIZE, COLOR.dim,
			"Pad chords: this game reads no pad through XInput, so none can be bound.")
	end
	if state.chords_unreadable then
		for i = 1, 2 do
			top = row(ROW)
			rect(x + PAD, top + 2, PANEL_W - 2 * PAD, 26, COLOR.warning)
			write(x + PAD + 8, top + 6, TEXT_SIZE, COLOR.warning_text, CHORDS_UNREAD[i])
		end
	end
	for slot = 1, 3 do
		draw_preset(state, x, slot, greyed)
	end
	local right = x + PANEL_W - PAD
	local auto_text, auto_button = "Off", "Turn on"
	if state.loftra_automatic then auto_text, auto_button = "On", "Turn off" end
	top = setting_row(x, "Automatic", auto_text)
	stop("button")
	button(right - 100, top, 100, auto_button, "Automatic mode", greyed, "air_auto")
	for i = 1, #AUTO_CHOICES do
		local choice = AUTO_CHOICES[i]
		top = setting_row(x, choice[1], slot_text(state[choice[2]], state))
		stop("button")
		button(right - 100, top, 100, "Next", choice[3], greyed, choice[4])
	end
	top = setting_row(x, "Move time", seconds(state.duration_ms) .. "  (0.25 to 10.00 s)")
	stop("setting", 0, 1, 2)
	button(right - 206, top, 100, "Faster", "Faster", greyed or at_limit(state, "air_faster"), "air_faster")
	button(right - 100, top, 100, "Slower", "Slower", greyed or at_limit(state, "air_slower"), "air_slower")
	top = setting_row(x, "Axle order", "")
	stop("row")
	for i = 1, #ORDERS do
		button(x + PAD + 150 + (i - 1) * 124, top, 118, ORDERS[i][1], ORDERS[i][1], greyed,
			ORDERS[i][2], nil, state.order == i - 1)
	end
	local mode = "automatic mode is off"
	if state.loftra_automatic then mode = AUTO_MODES[state.auto_mode] or "deciding" end
	if state.loftra_automatic and state.auto_hold then mode = mode .. ", holding a manual choice" end
	setting_row(x, "Now", mode .. ", last speed " .. tenths(math.floor(state.last_speed / 10)) .. " km/h")
	top = row(ROW)
	if state.motion_running then
		local progress = math.max(0, math.min(1000, state.motion_progress))
		if status_names_move(state) then
			write(x + PAD, top + 5, TEXT_SIZE, COLOR.dim, "Move")
		else
			write(x + PAD, top + 5, TEXT_SIZE, COLOR.dim, "Moving to")
			write(x + PAD + 150, top + 5, TEXT_SIZE, COLOR.text, slot_text(state.target_slot))
		end
		rect(x + PAD + 260, top + 7, 300, 12, COLOR.bar)
		rect(x + PAD + 260, top + 7, 300 * progress / 1000, 12, COLOR.bar_fill)
		write(x + PAD + 572, top + 5, TEXT_SIZE, COLOR.text, tostring(math.floor(progress / 10)) .. " %")
	else
		write(x + PAD, top + 5, TEXT_SIZE, COLOR.dim, "No move in progress.")
	end
end

local PAGE_DRAW = { Stance = draw_stance, Profile = draw_profile, Loftra = draw_loftra }
local PAGE_HEIGHT = { Stance = 8 * ROW, Profile = 7 * ROW + ROW - 8 + 18, Loftra = 22 + 3 * PRESET_H + 8 * ROW }

local function page_height(state)
	if menu.page == "Loftra" then return PAGE_HEIGHT.Loftra + chord_notes_height(state) end
	return PAGE_HEIGHT[menu.page]
end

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
		stroke(x, y, x, y + 17, width, ink)
		stroke(x, y, x + 12, y + 12, width, ink)
		stroke(x, y + 17, x + 12, y + 12, width, ink)
	end
end

-- A frame around the focused control.
local function draw_focus_ring()
	local r = frame.ring
	if not r[1] then return end
	local x1, y1, x2, y2 = r[1] - 4, r[2] - 3, r[3] + 4, r[4] + 3
	stroke(x1, y1, x2, y1, 2, COLOR.focus)
	stroke(x1, y2, x2, y2, 2, COLOR.focus)
	stroke(x1, y1, x1, y2, 2, COLOR.focus)
	stroke(x2, y1, x2, y2, 2, COLOR.focus)
end

-- The focused stop of the frame the player saw, moved on screen by scrolling.
local function reveal_focus()
	local s = menu.focus_index and menu.drawn_stops[menu.focus_index]
	if not s or not s.page or not s.top then return end
	if s.top < frame.area_top then
		menu.scroll = menu.scroll - (frame.area_top - s.top)
	elseif s.bottom > frame.area_bottom then
		menu.scroll = menu.scroll + (s.bottom - frame.area_bottom)
	end
end

-- Game window client coordinates to menu units.
local function to_menu(state, px, py, screen_w, screen_h)
	local p = state.pointer
	if p.client_width > 0 and p.client_height > 0 then
		return px * screen_w / p.client_width / scale, py * screen_h / p.client_height / scale
	end
	return px / scale, py / scale
end

local function draw_menu(state, problem, screen_h)
	menu.button_count = 0
	menu.stop_count = 0
	show(false)
	frame.in_page = false
	frame.ring[1], frame.ring[2], frame.ring[3], frame.ring[4] = nil, nil, nil, nil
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
	if state then natural = fixed + page_height(state) + 8 end
	-- the keys' help where the page leaves room for it
	local room = screen_h / scale - 2 * PANEL_Y
	local help_h = 0
	if natural + HELP_H <= room then help_h = HELP_H end
	local height = math.min(natural + help_h, room)
	local y = PANEL_Y
	rect(x - 1, y - 1, PANEL_W + 2, height + 2, COLOR.border)
	rect(x, y, PANEL_W, height, COLOR.panel)

	local top = y + PAD
	write(x + PAD, top, TITLE_SIZE, COLOR.text, "Rakoda")
	write(x + PAD + 96, top + 6, SMALL_SIZE, COLOR.dim, "stance and Loftra air suspension")
	local keys = "F6 or L3+R3 opens and closes"
	write(x + PANEL_W - PAD - 88 - measure(keys, SMALL_SIZE), top + 6, SMALL_SIZE, COLOR.dim, keys)
	stop("button")
	button(x + PANEL_W - PAD - 80, top - 2, 80, "Close", "Close", nil, "ui_close")
	top = top + 36

	if state then
		if state.tracked then
			local model = string.gsub(state.model, "^0+", "")
			if model == "" then model = "0" end
			write(x + PAD, top, TEXT_SIZE, COLOR.text,
				"Vehicle: model 0x" .. model .. ", plate " .. state.plate)
			if state.unsaved then
				write(x + PANEL_W - PAD - 140, top, TEXT_SIZE, COLOR.notice, "not saved")
			end
		elseif state.keyless then
			write(x + PAD, top, TEXT_SIZE, COLOR.notice, NO_PLATE)
		else
			write(x + PAD, top, TEXT_SIZE, COLOR.notice,
				"Get into a four-wheel vehicle to change its stance.")
		end
	end
	top = top + 28
	for i = 1, #warnings do
		rect(x + PAD, top - 4, PANEL_W - 2 * PAD, 26, COLOR.warning)
		write(x + PAD + 8, top, TEXT_SIZE, COLOR.warning_text, warnings[i])
		top = top + 32
	end

	if state then
		stop("row")
		for i = 1, #PAGES do
			local page = PAGES[i]
			button(x + PAD + (i - 1) * 116, top, 110, page, page, nil, nil, page, menu.page == page)
		end
	end
	top = top + 40
	stroke(x + PAD, top - 6, x + PANEL_W - PAD, top - 6, 1, COLOR.border)

	frame.area_top = top
	frame.area_bottom = y + height - PAD - STATUS_H - help_h
	menu.first_page_stop = menu.stop_count + 1
	if state then
		if menu.reveal then reveal_focus() end
		menu.reveal = false
		local overflow = math.max(0, page_height(state) + 8 - (frame.area_bottom - top))
		menu.scroll = math.max(0, math.min(menu.scroll, overflow))
		menu.y = top
		frame.in_page = true
		PAGE_DRAW[menu.page](state, x)
		show(false)
		frame.in_page = false
	else
		write(x + PAD, top, TEXT_SIZE, COLOR.notice, problem)
	end

	if help_h > 0 then
		for i = 1, #HELP do
			write(x + PAD, frame.area_bottom + 4 + (i - 1) * 15, 12, COLOR.dim, HELP[i])
		end
	end
	local status_top = y + height - PAD - STATUS_H
	stroke(x + PAD, status_top + 4, x + PANEL_W - PAD, status_top + 4, 1, COLOR.border)
	write(x + PAD, status_top + 12, SMALL_SIZE, COLOR.dim, "Status")
	-- Rakoda gives a car it takes up a status of its own; any other vehicle may inherit one.
	local status = ""
	if state and (state.tracked or not state.earlier_status) then status = state.status end
	local first, second = wrap(status, 70)
	write(x + PAD + 64, status_top + 10, TEXT_SIZE, COLOR.text, first)
	if second then write(x + PAD + 64, status_top + 30, TEXT_SIZE, COLOR.text, second) end
	if notice_current(state) then
		write(x + PAD + 64, status_top + 50, TEXT_SIZE, COLOR.notice, menu.notice)
	else
		menu.notice = nil
		-- what moves the car now, unless the status or the Loftra page says it (the automatic
		-- mode sets no status)
		if state and state.motion_running and menu.page ~= "Loftra" and not status_names_move(state) then
			write(x + PAD + 64, status_top + 50, TEXT_SIZE, COLOR.dim, "Now moving to "
				.. slot_text(state.target_slot) .. ", " .. math.floor(state.motion_progress / 10) .. " %")
		end
	end

	draw_focus_ring()
	if frame.cursor_x then draw_cursor(frame.cursor_x, frame.cursor_y) end
end

-- One line over the game, not a dialog: nothing waits for it.
local function draw_unsaved_notice()
	if host.now() >= menu.unsaved_notice_until then
		menu.unsaved_notice_until = 0
		return
	end
	local text = "Rakoda: this car's stance is not saved. F6, then Save, keeps it."
	fit_surface()
	show(false)
	rect(PANEL_X, PANEL_Y, measure(text, TEXT_SIZE) + 2 * PAD, 30, COLOR.panel)
	write(PANEL_X + PAD, PANEL_Y + 7, TEXT_SIZE, COLOR.notice, text)
end

local function button_at(x, y)
	for i = menu.drawn_count, 1, -1 do
		local b = menu.drawn[i]
		if not b.hidden and x >= b.x and x < b.x + b.w and y >= b.y and y < b.y + b.h then return b end
	end
	return nil
end

-- Input: what is held now, and what went down since the last frame. Keys and pad buttons held as
-- the menu opens, and a pad's buttons held as it comes, count once they have been released.

local input = { held = {}, pressed = {}, trigger = false, pad_back = false }
local pad_ignored = {} -- by pad: its buttons not to count until released; nil while absent
local pad_b_was = {} -- by pad: B down and counted; nil while absent
local chord_down = {} -- by pad: both sticks in; nil while absent

-- A pad's buttons and the left stick as D-pad bits, whether a trigger is held, and the buttons
-- alone; nil if absent.
local function pad_buttons(index: number): (number?, boolean, number)
	local buttons, left_trigger, right_trigger, x, y = host.pad(index)
	if type(buttons) ~= "number" then return nil, false, 0 end
	buttons = bit32.band(buttons, PAD_BUTTONS)
	local wbuttons = buttons
	if type(x) == "number" and type(y) == "number" then
		if y > STICK_FAR then buttons = bit32.bor(buttons, 0x0001) end
		if y < -STICK_FAR then buttons = bit32.bor(buttons, 0x0002) end
		if x < -STICK_FAR then buttons = bit32.bor(buttons, 0x0004) end
		if x > STICK_FAR then buttons = bit32.bor(buttons, 0x0008) end
	end
	local trigger = (type(left_trigger) == "number" and left_trigger > TRIGGER_FAR)
		or (type(right_trigger) == "number" and right_trigger > TRIGGER_FAR)
	return buttons, trigger, wbuttons
end

-- True when the chord went down on pad `index`, with these buttons (nil: no pad); a chord held as
-- the pad comes counts once let go.
local function chord_edge(index, buttons)
	local down = nil
	if type(buttons) == "number" then down = bit32.band(buttons, PAD_CHORD) == PAD_CHORD end
	local pressed = down and chord_down[index] == false
	chord_down[index] = down
	return pressed
end
-- Asking for an absent pad costs a host much, so one is asked a frame: while closed any pad,
-- while open an absent one (the pads there are asked every frame).
local pad_turn = 0

local function shift_held()
	return host.key_down(VK_SHIFT) == true
end

-- The keys and pads now; true when a pad's chord went down.
local function read_input(opening)
	local pad, trigger, chord, pad_back = 0, false, false, false
	for index = 0, 3 do
		if opening or pad_ignored[index] ~= nil or index == pad_turn then
			local buttons, held_trigger, wbuttons = pad_buttons(index)
			if chord_edge(index, buttons) then chord = true end
			if buttons then
				local ignored: number = buttons
				if pad_ignored[index] ~= nil and not opening then ignored = bit32.band(pad_ignored[index], buttons) end
				pad_ignored[index] = ignored
				local counted = bit32.band(buttons, bit32.bnot(ignored))
				pad = bit32.bor(pad, counted)
				trigger = trigger or held_trigger
				-- B with another button of its pad held may be a chord's second button
				local b = bit32.btest(counted, PAD_B)
				if b and not pad_b_was[index] and wbuttons == PAD_B then pad_back = true end
				pad_b_was[index] = b
			else
				pad_ignored[index] = nil
				pad_b_was[index] = nil
			end
		end
	end
	pad_turn = (pad_turn + 1) % 4
	local held, pressed = input.held, input.pressed
	for i = 1, #INPUTS do
		local entry = INPUTS[i]
		local down = bit32.btest(pad, entry[2]) or host.key_down(entry[3]) == true
			or entry[4] ~= nil and host.key_down(entry[4]) == true
		pressed[entry[1]] = down and not held[entry[1]] and not opening
		held[entry[1]] = down
	end
	input.pad_back = pad_back
	input.trigger = trigger
	return chord
end

-- The input that repeats while held: its name ("mouse" for a press on a - or +), since when, the
-- steps it made, and for a value the commands left before its bound (counted at its first step).
local hold = { name = nil, since = 0, done = 0, room = 0, aimed = nil, label = nil, counted = false }

local function start_hold(name, aimed)
	hold.name, hold.since, hold.done, hold.counted, hold.aimed = name, host.now(), 0, false, aimed
end

-- Steps a button held for `t` seconds has made: one at once, then repeats.
local function held_steps(t, accelerating)
	if t < REPEAT_DELAY then return 1 end
	local u = t - REPEAT_DELAY
	if not accelerating then return 1 + math.floor(u * NAVIGATE_RATE) end
	local ramp = math.min(u, (REPEAT_MAX - REPEAT_RATE) / REPEAT_GAIN)
	return 1 + math.floor(REPEAT_RATE * ramp + REPEAT_GAIN * ramp * ramp / 2 + REPEAT_MAX * (u - ramp))
end

-- Steps the hold owes now.
local function hold_steps(accelerating)
	local due = held_steps(host.now() - hold.since, accelerating)
	local steps = math.min(due - hold.done, REPEAT_BURST)
	hold.done = due
	return steps
end

local function open_menu()
	menu.open = true
	menu.capturing = false
	menu.drawn_count = 0
	menu.drawn_stop_count = 0
	menu.drawn_generation = nil
	menu.last_open_sent = nil
	menu.clicks_seen = nil
	menu.focus_id, menu.focus_index, menu.hover_label = nil, nil, nil
	frame.hover_x, frame.hover_y = nil, nil
	hold.name = nil
end

local function close_menu(state)
	menu.open = false
	menu.drawn_count = 0
	menu.notice = nil
	menu.erase_until = 0
	hold.name = nil
	if not state then return end
	if state.unsaved then menu.unsaved_notice_until = host.now() + NOTICE_SECONDS end
	-- The capture saw the closing F6 as a refused key; the cancel is what the player did.
	if state.capture_slot ~= 0 then send(state, "air_bind_cancel") end
	send(state, "ui_close")
end

local function show_page(page)
	menu.page, menu.scroll, menu.erase_until = page, 0, 0
	-- the focus goes to the page's first control, unless it is on the page tabs
	if menu.focus_id ~= PAGES[1] then menu.focus_id, menu.focus_index = nil, nil end
end

-- A button clicked or pressed, `count` times; `aimed` is the generation it was aimed at. True when
-- it was sent.
local function activate(state, b, aimed, count)
	local erase = b.command == "erase"
	if not erase then menu.erase_until = 0 end
	if b.greyed then
		set_notice(b.greyed)
		return false
	end
	if b.page then
		show_page(b.page)
		return false
	end
	if b.command == "ui_close" then
		close_menu(state)
		return false
	end
	-- never act on a vehicle other than the one shown at the press
	if state.generation ~= menu.drawn_generation or state.generation ~= aimed then
		set_notice("The vehicle changed; nothing was sent. Check and click again.")
		return false
	end
	if erase and not erase_armed(state) then
		menu.erase_until, menu.erase_generation = host.now() + ERASE_SECONDS, state.generation
		return false
	end
	menu.erase_until = 0
	menu.notice = nil -- the status answers now
	return send(state, b.command, count)
end

-- Steps of a value's - or + in a hold, ten commands each with Shift or a trigger, no further
-- than its bound: the step that gets there names it, once, and ends the hold.
local function step_value(state, b, steps)
	if steps <= 0 then return end
	if b.greyed then
		activate(state, b, hold.aimed) -- tells why
		hold.name = nil
		return
	end
	if not hold.counted then hold.room, hold.counted = room_left(state, b.limit), true end
	local count = steps
	if input.trigger or shift_held() then count = count * STEPS_AT_ONCE end
	count = math.min(count, hold.room, Rakoda.room(state) - 1)
	if count > 0 then
		if not activate(state, b, hold.aimed, count) then
			hold.name = nil
			return
		end
		hold.room = hold.room - count
	end
	if hold.room <= 0 then
		set_notice(b.limit.text)
		hold.name = nil
	end
end

-- A click, or Enter on the focus: a value's - or + steps as a hold of one step.
local function press(state, b, aimed)
	if not b.limit then
		activate(state, b, aimed)
		return
	end
	start_hold("once", aimed)
	step_value(state, b, 1)
	hold.name = nil
end

local function focused_stop()
	return menu.focus_index and menu.drawn_stops[menu.focus_index]
end

local function focused_button()
	local s = focused_stop()
	if not s or menu.focus_item < 1 or menu.focus_item > s.last - s.first + 1 then return nil end
	return menu.drawn[s.first + menu.focus_item - 1]
end

local function focus(index, item)
	local s = menu.drawn_stops[index]
	menu.focus_index, menu.focus_id, menu.focus_item = index, s.id, item or s.default
	menu.reveal = true
end

-- The focus kept on its control as the page changes under it; else on the control in its place.
local function settle_focus()
	local count, index = menu.drawn_stop_count, menu.focus_index
	if not index or index > count or menu.drawn_stops[index].id ~= menu.focus_id then
		index = nil
		for i = 1, count do
			if menu.drawn_stops[i].id == menu.focus_id then
				index = i
				break
			end
		end
	end
	if not index then
		index = math.min(menu.focus_index or menu.first_page_stop, count)
		if index < 1 then return end
		focus(index)
		menu.reveal = false
	end
	local s = menu.drawn_stops[index]
	menu.focus_index, menu.focus_item = index, math.min(menu.focus_item, s.last - s.first + 1)
end

-- Up, Down and Tab move the focus; Left and Right step a setting or move along a row.
local function run_hold(state)
	local name, s = hold.name, focused_stop()
	if not s then return end
	if (name == "left" or name == "right") and s.kind == "setting" then
		local item = s.up
		if name == "left" then item = s.down end
		step_value(state, menu.drawn[s.first + item - 1], hold_steps(true))
		return
	end
	local steps = hold_steps(false)
	if steps <= 0 then return end
	if name == "up" or name == "tab" and shift_held() then steps = -steps end
	if name == "left" or name == "right" then
		if name == "left" then steps = -steps end
		menu.focus_item = math.max(1, math.min(s.last - s.first + 1, menu.focus_item + steps))
	else
		focus((menu.focus_index - 1 + steps) % menu.drawn_stop_count + 1)
	end
end

-- While a preset key is being captured every key and pad button is the capture's (Esc cancels it
-- there), also in the frame after it ended: the host may run the plugin's tick, which takes the
-- key or chord, before this frame. A pad's B pressed alone leaves the capture.
local function handle_keys(state)
	local pressed = input.pressed
	local captured = menu.capturing
	menu.capturing = state.capture_slot ~= 0
	if captured or menu.capturing then
		if hold.name ~= "mouse" then hold.name = nil end
		if input.pad_back and menu.capturing then send(state, "air_bind_cancel") end
		return
	end
	if pressed.back then
		close_menu(state)
		return
	end
	if pressed.page_back or pressed.page_on then
		local at = 1
		for i = 1, #PAGES do
			if PAGES[i] == menu.page then at = i end
		end
		if pressed.page_back then at = at + #PAGES - 2 end
		show_page(PAGES[at % #PAGES + 1])
	end
	if pressed.press then
		local b = focused_button()
		if b then press(state, b, menu.drawn_generation) end
		if not menu.open then return end
	end
	-- the newest press of a repeating input takes the hold over
	for i = 1, #REPEATING do
		if pressed[REPEATING[i]] then start_hold(REPEATING[i], menu.drawn_generation) end
	end
	if hold.name and hold.name ~= "mouse" then
		if input.held[hold.name] then
			run_hold(state)
		else
			hold.name = nil
		end
	end
end

-- A click completed since the last frame, on the frame the player saw; a - or + held down steps
-- and repeats while the pointer stays on it.
local function handle_click(state, screen_w, screen_h)
	local p = state.pointer
	if menu.clicks_seen == nil then menu.clicks_seen, menu.press_seen = p.press_count, p.press_count end
	-- A new press is aimed at the frame the player saw as it began.
	if p.press_count ~= menu.press_seen then
		menu.press_seen, menu.press_generation = p.press_count, menu.drawn_generation
		local b = button_at(to_menu(state, p.press_x, p.press_y, screen_w, screen_h))
		if b and b.limit and p.button_down and p.release_count ~= p.press_count then
			menu.clicks_seen = p.press_count
			start_hold("mouse", menu.press_generation)
			hold.label = b.label
		end
	end
	if hold.name == "mouse" then
		if not p.button_down or p.press_count ~= menu.clicks_seen then
			hold.name = nil
		elseif frame.cursor_x then
			local b = button_at(frame.cursor_x, frame.cursor_y)
			if b and b.label == hold.label then step_value(state, b, hold_steps(true)) end
		end
		return
	end
	if p.press_count == menu.clicks_seen or p.release_count ~= p.press_count then return end
	menu.clicks_seen = p.press_count
	local b = button_at(to_menu(state, p.press_x, p.press_y, screen_w, screen_h))
	if b then press(state, b, menu.press_generation) end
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

-- Hovering moves the focus, as the pointer comes onto a button.
local function handle_hover()
	if frame.cursor_x == frame.hover_x and frame.cursor_y == frame.hover_y then return end
	frame.hover_x, frame.hover_y = frame.cursor_x, frame.cursor_y
	local b = frame.cursor_x and button_at(frame.cursor_x, frame.cursor_y)
	local label = b and b.label
	if label == menu.hover_label then return end
	menu.hover_label = label
	if b then menu.focus_index, menu.focus_id, menu.focus_item = b.stop, menu.drawn_stops[b.stop].id, b.item end
end

local function menu_frame()
	local down = host.key_down(VK_F6) == true
	local pressed = down and not menu.f6_was_down
	menu.f6_was_down = down
	if not menu.open then
		if chord_edge(pad_turn, host.pad(pad_turn)) then pressed = true end
		pad_turn = (pad_turn + 1) % 4
		if not pressed then
			if menu.unsaved_notice_until > 0 then draw_unsaved_notice() end
			return
		end
	end
	menu.unsaved_notice_until = 0
	local state, problem = sound_state()
	local opening = not menu.open
	if opening then open_menu() end
	-- as it opens, a pad not asked while closed may show the chord again: that does not close it
	local chord = read_input(opening)
	if not opening and (chord or pressed) then
		close_menu(state)
		return
	end
	local screen_w, screen_h = fit_surface()
	frame.cursor_x = nil
	if state then
		local now = host.now()
		if not menu.last_open_sent or now - menu.last_open_sent >= OPEN_RENEWAL then
			if send(state, "ui_open") then menu.last_open_sent = now end
		end
		local p = state.pointer
		if p.cursor_valid and not p.look_mode then
			frame.cursor_x, frame.cursor_y = to_menu(state, p.cursor_x, p.cursor_y, screen_w, screen_h)
		end
		handle_wheel(state)
		handle_click(state, screen_w, screen_h)
		if not menu.open then return end
		handle_hover()
		handle_keys(state)
		if not menu.open then return end
		local notice = Rakoda.recover_refused_file(state)
		if notice then set_notice(notice) end
	end
	draw_menu(state, problem, screen_h)
	-- the next frame's click and keys are aimed at these buttons
	menu.buttons, menu.drawn = menu.drawn, menu.buttons
	menu.drawn_count = menu.button_count
	menu.stops, menu.drawn_stops = menu.drawn_stops, menu.stops
	menu.drawn_stop_count = menu.stop_count
	if state then menu.drawn_generation = state.generation end
	settle_focus()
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
