-- Runs the installed menu script's protocol layer against a state block saved to a file.
-- Usage: lua5.1 ui_protocol_check.lua <installed script> <block file> <data folder>
-- Prints the decoded fields as name=value lines, then sends two commands.

local script_path, block_path, data_folder = arg[1], arg[2], arg[3]

local block_file = assert(io.open(block_path, "rb"))
local block = block_file:read("*a")
block_file:close()

local address
local reads = 0
-- The host's functions as the script uses them. The first read of the counter sees a
-- publication in progress, so the script has to retry.
vorn = {
    read_memory = function(at, count)
        assert(at == address, "read outside the stamped block")
        reads = reads + 1
        if reads == 1 then
            return string.char(string.byte(block, 1) + 1) .. string.sub(block, 2, count)
        end
        return string.sub(block, 1, count)
    end,
    write_data_file = function(name, text)
        local out = assert(io.open(data_folder .. "/" .. name, "wb"))
        out:write(text)
        out:close()
        return true
    end,
}

local Rakoda = dofile(script_path)
address = Rakoda.address
local state = assert(Rakoda.read_state(), "no consistent block")
print("retried=" .. tostring(reads > 3))
local names = {
    "active", "tracked", "profile_read", "geometry_applied", "input_held", "last_command_id",
    "front_height_mm", "front_camber_tenths", "front_track_width_mm", "rear_height_mm",
    "rear_camber_tenths", "rear_track_width_mm", "generation", "session", "plate", "model",
    "status", "front_wheel_diameter_percent", "rear_wheel_width_percent", "capture_slot",
    "motion_progress",
}
for _, name in ipairs(names) do
    print(name .. "=" .. tostring(state[name]))
end
print("session_matches=" .. tostring(state.session == Rakoda.session))
assert(Rakoda.send(state, "front_height_up"))
assert(Rakoda.send(state, "save"))
