-- Rakoda menu script.
--
-- The plugin installs this file into the host's scripts folder at every start, stamped with the
-- address of its 512-byte state block and with the session of that start. The script reads the
-- state block from process memory and asks for changes by rewriting a small JSON command file;
-- the menu is drawn on top of the protocol layer below.
--
-- Host functions used, from the host's global table `vorn`:
--   vorn.read_memory(address, count) -> a string of `count` bytes, or nil when unreadable.
--     Reads this process's memory; used only for the state block.
--   vorn.write_data_file(name, text) -> true when written.
--     Replaces the file `name` in the scripts data folder (".data" beside this script).
--
-- Written in the part of Luau that is also Lua 5.1: no bit32 library, no integer division, no
-- compound assignment, no string interpolation, no type annotations.

local STATE_ADDRESS = @STANCE_ADDRESS@
local SESSION = "@STANCE_SESSION@"

local BLOCK_SIZE = 512
local MAGIC = 0x524B4436
local LAYOUT_VERSION = 4
local READ_ATTEMPTS = 8
local COMMAND_FILE = "rakoda.json"
local MAX_FILE_COMMANDS = 32
local MAX_COMMAND_ID = 4294967295
local HEX_DIGITS = "0123456789abcdef"

local Rakoda = { address = STATE_ADDRESS, session = SESSION }

-- Block decoding. Offsets are zero-based as in the block's layout; integers are little-endian.

local function u32(bytes, offset)
    local b1, b2, b3, b4 = string.byte(bytes, offset + 1, offset + 4)
    return b1 + b2 * 256 + b3 * 65536 + b4 * 16777216
end

local function i32(bytes, offset)
    local value = u32(bytes, offset)
    if value >= 2147483648 then
        value = value - 4294967296
    end
    return value
end

-- A zero-padded text field.
local function text(bytes, offset, size)
    local field = string.sub(bytes, offset + 1, offset + size)
    local zero = string.find(field, "\0", 1, true)
    if zero then
        field = string.sub(field, 1, zero - 1)
    end
    return field
end

local function bit(value, index)
    return math.floor(value / 2 ^ index) % 2 == 1
end

local function hex8(value)
    local digits = {}
    for i = 8, 1, -1 do
        local digit = value % 16
        digits[i] = string.sub(HEX_DIGITS, digit + 1, digit + 1)
        value = (value - digit) / 16
    end
    return table.concat(digits)
end

local function axle_values(bytes, offset)
    return {
        front_height_mm = i32(bytes, offset),
        front_camber_tenths = i32(bytes, offset + 4),
        front_track_width_mm = i32(bytes, offset + 8),
        rear_height_mm = i32(bytes, offset + 12),
        rear_camber_tenths = i32(bytes, offset + 16),
        rear_track_width_mm = i32(bytes, offset + 20),
    }
end

-- A consistent copy of the block: the sequence read before and after the copy must be equal and
-- even, otherwise the plugin was writing meanwhile and the copy is taken again.
function Rakoda.read_block()
    for _ = 1, READ_ATTEMPTS do
        local before = vorn.read_memory(STATE_ADDRESS, 4)
        local bytes = vorn.read_memory(STATE_ADDRESS, BLOCK_SIZE)
        local after = vorn.read_memory(STATE_ADDRESS, 4)
        if before and bytes and after and #before == 4 and #bytes == BLOCK_SIZE and #after == 4 then
            local first = u32(before, 0)
            if first == u32(after, 0) and first % 2 == 0 then
                return bytes
            end
        end
    end
    return nil
end

-- Every field of the block, or nil when it is not a block of this layout.
function Rakoda.decode(bytes)
    if u32(bytes, 4) ~= MAGIC or u32(bytes, 8) ~= LAYOUT_VERSION then
        return nil
    end
    local flags = u32(bytes, 12)
    local loftra_flags = u32(bytes, 256)
    local stored = u32(bytes, 280)
    local pointer_flags = u32(bytes, 392)
    local generation_low = u32(bytes, 44)
    local generation_high = u32(bytes, 48)
    local state = {
        sequence = u32(bytes, 0),
        active = bit(flags, 0),
        tracked = bit(flags, 1),
        profile_read = bit(flags, 2),
        geometry_applied = bit(flags, 3),
        input_held = bit(flags, 4),
        last_command_id = u32(bytes, 16),
        generation_low = generation_low,
        generation_high = generation_high,
        generation = hex8(generation_high) .. hex8(generation_low),
        session = text(bytes, 52, 16),
        plate = text(bytes, 68, 8),
        model = text(bytes, 80, 16),
        status = text(bytes, 96, 128),
        front_wheel_diameter_percent = i32(bytes, 224),
        front_wheel_width_percent = i32(bytes, 228),
        rear_wheel_diameter_percent = i32(bytes, 232),
        rear_wheel_width_percent = i32(bytes, 236),
        dimension_checks = u32(bytes, 240),
        dimension_writes = u32(bytes, 244),
        native_mesh_refreshes = u32(bytes, 248),
        dimension_invalid = u32(bytes, 252),
        loftra_automatic = bit(loftra_flags, 0),
        motion_running = bit(loftra_flags, 2),
        auto_hold = bit(loftra_flags, 3),
        order = i32(bytes, 260),
        duration_ms = i32(bytes, 264),
        moving_slot = i32(bytes, 268),
        stopped_slot = i32(bytes, 272),
        target_slot = i32(bytes, 276),
        stored = { bit(stored, 0), bit(stored, 1), bit(stored, 2) },
        capture_slot = i32(bytes, 284),
        motion_progress = i32(bytes, 288),
        last_speed = i32(bytes, 292),
        presets = { axle_values(bytes, 296), axle_values(bytes, 320), axle_values(bytes, 344) },
        preset_keys = {},
        pointer = {
            guard_complete = bit(pointer_flags, 0),
            cursor_valid = bit(pointer_flags, 1),
            look_mode = bit(pointer_flags, 2),
            button_down = bit(pointer_flags, 3),
            cursor_x = i32(bytes, 396),
            cursor_y = i32(bytes, 400),
            client_width = i32(bytes, 404),
            client_height = i32(bytes, 408),
            press_count = u32(bytes, 412),
            release_count = u32(bytes, 416),
            press_x = i32(bytes, 420),
            press_y = i32(bytes, 424),
            wheel = i32(bytes, 428),
        },
        parked_slot = i32(bytes, 432),
        auto_mode = u32(bytes, 436),
    }
    local axles = axle_values(bytes, 20)
    for name, value in pairs(axles) do
        state[name] = value
    end
    for slot = 1, 3 do
        local offset = 368 + (slot - 1) * 8
        state.preset_keys[slot] = { key = u32(bytes, offset), modifiers = u32(bytes, offset + 4) }
    end
    return state
end

-- The current state, or nil while the block cannot be read consistently.
function Rakoda.read_state()
    local bytes = Rakoda.read_block()
    if not bytes then
        return nil
    end
    return Rakoda.decode(bytes)
end

-- Command sending. The file keeps the last commands of this session; the plugin runs each id
-- once, so commands it already ran may stay in the file.

local sent = {}
local last_sent_id = 0

local function command_json(command)
    return '{"id":' .. tostring(command.id) .. ',"generation":"' .. command.generation
        .. '","session":"' .. SESSION .. '","command":"' .. command.name .. '"}'
end

-- Asks for the command `name` for the vehicle selection `state` was read for. The id is above
-- every id this session used, also those of an earlier copy of this script.
function Rakoda.send(state, name)
    local id = last_sent_id
    if state.last_command_id > id then
        id = state.last_command_id
    end
    id = id + 1
    if id > MAX_COMMAND_ID then
        return false
    end
    last_sent_id = id
    sent[#sent + 1] = { id = id, generation = state.generation, name = name }
    while #sent > MAX_FILE_COMMANDS do
        table.remove(sent, 1)
    end
    local parts = {}
    for i = 1, #sent do
        parts[i] = command_json(sent[i])
    end
    return vorn.write_data_file(COMMAND_FILE, '{"commands":[' .. table.concat(parts, ",") .. "]}")
end

return Rakoda
