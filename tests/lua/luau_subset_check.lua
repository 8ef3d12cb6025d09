-- Checks that a menu script stays in the part of Luau that is also Lua 5.1 and reads no global
-- beyond the libraries Luau keeps and, inside its adapter, the host's table.
-- Usage: lua5.1 luau_subset_check.lua SCRIPT [LUAC]
-- Parses SCRIPT with Lua 5.1's compiler and walks the listing of every function: each global
-- read (GETGLOBAL) and write (SETGLOBAL), and for a library the field taken from it. Prints one
-- "refused: NAME at line N" per violation and exits 1, or prints "ok" and exits 0.

local script, luac = arg[1], arg[2] or "luac5.1"

local BASE = {
    assert = true, error = true, ipairs = true, next = true, pairs = true, pcall = true,
    select = true, tonumber = true, tostring = true, type = true, rawequal = true, rawget = true,
    rawset = true, setmetatable = true, getmetatable = true, xpcall = true,
}
local LIBRARIES = {
    string = { byte = true, char = true, find = true, format = true, gmatch = true, gsub = true,
               len = true, lower = true, match = true, rep = true, reverse = true, sub = true,
               upper = true },
    table = { concat = true, insert = true, remove = true, sort = true },
    math = { abs = true, ceil = true, floor = true, fmod = true, huge = true, max = true,
             min = true, pi = true, sqrt = true, sin = true, cos = true },
    os = { clock = true, time = true },
}
-- The host's table; read only between the adapter's markers.
local HOST_GLOBALS = { vorn = true }

local function adapter_lines(path)
    local first, last
    local number = 0
    for line in io.lines(path) do
        number = number + 1
        if line == "-- adapter begins" then
            first = number
        elseif line == "-- adapter ends" then
            last = number
        end
    end
    return first, last
end

local listing = io.popen(luac .. " -p -l '" .. script:gsub("'", "'\\''") .. "' 2>&1")
local text = listing:read("*a")
listing:close()
if not text:find("\nmain <") then
    io.write("refused: the script does not parse under Lua 5.1\n", text)
    os.exit(1)
end

local first, last = adapter_lines(script)
local refusals = {}
local function refuse(what, line)
    refusals[#refusals + 1] = "refused: " .. what .. " at line " .. line
end

local previous
for entry in text:gmatch("[^\n]+") do
    local line, op, rest = entry:match("^%s*%d+%s+%[(%d+)%]%s+(%u+)%s+(.*)$")
    local args, note = (rest or ""):match("^(.-)%s*;%s*(.*)$")
    if not args then
        args, note = rest, ""
    end
    if not line then
        if previous then
            refuse(previous.name, previous.line)
        end
        previous = nil
    else
        line = tonumber(line)
        if previous then
            -- The instruction after a library read must take a kept field of it.
            local field = op == "GETTABLE" and note:match('^"([%w_]+)"$')
            local a, b = args:match("^(%d+)%s+(%d+)")
            if not field or a ~= previous.register or b ~= previous.register then
                field = nil
            end
            local kept = LIBRARIES[previous.name]
            if not (kept and field and kept[field]) then
                refuse(previous.name .. (field and ("." .. field) or ""), previous.line)
            end
            previous = nil
        end
        if op == "SETGLOBAL" then
            refuse("a write of the global " .. note, line)
        elseif op == "GETGLOBAL" then
            if HOST_GLOBALS[note] then
                if not first or not last or line <= first or line >= last then
                    refuse(note .. " outside the adapter", line)
                end
            elseif not BASE[note] then
                -- A library, or a refused name: the next instruction tells which field.
                previous = { name = note, register = args:match("^(%d+)"), line = line }
            end
        end
    end
end

for _, refusal in ipairs(refusals) do
    print(refusal)
end
if #refusals > 0 then
    os.exit(1)
end
print("ok")
