#include "sim/host/menu_script_host.h"

#include <sys/uio.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "sim/os/clock.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace vornsim {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxMemoryRead = 4096;
constexpr const char* kScriptName = "rakoda.luau";

thread_local std::uint64_t* counted_instructions = nullptr;

void count_instruction(lua_State*, lua_Debug*) {
    if (counted_instructions) ++*counted_instructions;
}

// A data file is named by a plain file name: no folder, no way out of the data folder.
bool plain_file_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::uint32_t color_argument(lua_State* L, int index) {
    const lua_Number value = luaL_checknumber(L, index);
    if (!(value >= 0 && value <= 4294967295.0)) luaL_argerror(L, index, "colour 0xRRGGBBAA");
    return static_cast<std::uint32_t>(value);
}

// The libraries the host's Luau runtime keeps, and of os only its clocks.
void open_kept_libraries(lua_State* L) {
    const luaL_Reg libraries[] = {{"", luaopen_base},
                                  {LUA_TABLIBNAME, luaopen_table},
                                  {LUA_STRLIBNAME, luaopen_string},
                                  {LUA_MATHLIBNAME, luaopen_math},
                                  {LUA_OSLIBNAME, luaopen_os}};
    for (const luaL_Reg& library : libraries) {
        lua_pushcfunction(L, library.func);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
    }
    for (const char* name : {"dofile", "loadfile", "load", "loadstring", "setfenv", "getfenv",
                             "require", "module", "collectgarbage", "newproxy"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_newtable(L);
    for (const char* name : {"clock", "time"}) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, LUA_OSLIBNAME);
    lua_pop(L, 1);
}

}  // namespace

MenuScriptHost::MenuScriptHost(fs::path scripts_directory, KeySource keys)
    : scripts_(std::move(scripts_directory)), keys_(std::move(keys)) {}

MenuScriptHost::~MenuScriptHost() {
    close();
}

void MenuScriptHost::close() {
    if (L_) lua_close(L_);
    L_ = nullptr;
    frame_ref_ = LUA_NOREF;
    module_ref_ = LUA_NOREF;
}

MenuScriptHost& MenuScriptHost::self(lua_State* L) {
    return *static_cast<MenuScriptHost*>(lua_touserdata(L, lua_upvalueindex(1)));
}

void MenuScriptHost::open_runtime() {
    close();
    L_ = luaL_newstate();
    open_kept_libraries(L_);
    const luaL_Reg functions[] = {{"read_memory", read_memory},
                                  {"write_data_file", write_data_file},
                                  {"on_frame", on_frame},
                                  {"key_down", key_down},
                                  {"screen_size", screen_size},
                                  {"fill_rect", fill_rect},
                                  {"line", line},
                                  {"text", text},
                                  {"clock", clock}};
    lua_newtable(L_);
    for (const luaL_Reg& function : functions) {
        lua_pushlightuserdata(L_, this);
        lua_pushcclosure(L_, function.func, 1);
        lua_setfield(L_, -2, function.name);
    }
    lua_setglobal(L_, "vorn");
}

bool MenuScriptHost::load() {
    open_runtime();
    const std::string path = (scripts_ / kScriptName).string();
    if (luaL_loadfile(L_, path.c_str()) != 0 || lua_pcall(L_, 0, 1, 0) != 0) {
        errors_.push_back(lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "script error");
        close();
        return false;
    }
    module_ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    return true;
}

void MenuScriptHost::frame() {
    drawing_.ops.clear();
    drawing_.width = width_;
    drawing_.height = height_;
    if (L_ && frame_ref_ != LUA_NOREF) {
        lua_rawgeti(L_, LUA_REGISTRYINDEX, frame_ref_);
        if (lua_pcall(L_, 0, 0, 0) != 0) {
            errors_.push_back(lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "frame error");
            lua_pop(L_, 1);
        }
    }
    ++frames_;
    std::swap(last_frame_, drawing_);
}

MenuScriptCost MenuScriptHost::measured_frame() {
    MenuScriptCost cost;
    if (!L_) return cost;
    counted_instructions = &cost.instructions;
    lua_sethook(L_, count_instruction, LUA_MASKCOUNT, 1);
    lua_gc(L_, LUA_GCSTOP, 0);
    const auto used = [this] {
        return static_cast<std::uint64_t>(lua_gc(L_, LUA_GCCOUNT, 0)) * 1024 +
               static_cast<std::uint64_t>(lua_gc(L_, LUA_GCCOUNTB, 0));
    };
    const std::uint64_t before = used();
    frame();
    const std::uint64_t after = used();
    lua_gc(L_, LUA_GCRESTART, 0);
    lua_sethook(L_, nullptr, 0, 0);
    counted_instructions = nullptr;
    cost.garbage_bytes = after > before ? after - before : 0;
    return cost;
}

void MenuScriptHost::set_screen_size(int width, int height) {
    width_ = width;
    height_ = height;
}

std::string MenuScriptHost::evaluate(const std::string& expression) {
    if (!L_ || module_ref_ == LUA_NOREF) return "error: no script";
    const std::string chunk = "local Rakoda = ...; return tostring(" + expression + ")";
    if (luaL_loadstring(L_, chunk.c_str()) != 0) {
        std::string error = lua_tostring(L_, -1);
        lua_pop(L_, 1);
        return "error: " + error;
    }
    lua_rawgeti(L_, LUA_REGISTRYINDEX, module_ref_);
    if (lua_pcall(L_, 1, 1, 0) != 0) {
        std::string error = lua_tostring(L_, -1);
        lua_pop(L_, 1);
        return "error: " + error;
    }
    std::string value = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "nil";
    lua_pop(L_, 1);
    return value;
}

std::string MenuScriptHost::state_field(const std::string& field) {
    return evaluate("(function() local s = Rakoda.read_state() return s and s." + field +
                    " end)()");
}

bool MenuScriptHost::send(const std::string& name) {
    return evaluate(
               "(function() local s = Rakoda.read_state() return s ~= nil and "
               "(Rakoda.send(s, [==[" +
               name + "]==])) end)()") == "true";
}

// read_memory(address, count): the bytes, or nil where the memory cannot be read. Reads go
// through the kernel, so an unmapped address answers nil instead of faulting the host.
int MenuScriptHost::read_memory(lua_State* L) {
    const lua_Number address = luaL_checknumber(L, 1);
    const lua_Integer count = luaL_checkinteger(L, 2);
    if (address < 0 || count <= 0 || static_cast<std::size_t>(count) > kMaxMemoryRead) {
        lua_pushnil(L);
        return 1;
    }
    char buffer[kMaxMemoryRead];
    iovec local{buffer, static_cast<std::size_t>(count)};
    iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)),
                 static_cast<std::size_t>(count)};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != count) {
        lua_pushnil(L);
        return 1;
    }
    MenuScriptHost& host = self(L);
    if (count == 4 && host.torn_reads_ > 0) {
        --host.torn_reads_;
        buffer[0] = static_cast<char>(buffer[0] | 1);
    }
    lua_pushlstring(L, buffer, static_cast<std::size_t>(count));
    return 1;
}

// write_data_file(name, text): replaces the file whole, so a reader never sees half of it.
int MenuScriptHost::write_data_file(lua_State* L) {
    MenuScriptHost& host = self(L);
    std::size_t size = 0;
    const char* name = luaL_checkstring(L, 1);
    const char* text = luaL_checklstring(L, 2, &size);
    bool written = false;
    if (!host.fail_writes_ && plain_file_name(name)) {
        std::error_code error;
        fs::create_directories(host.data_folder(), error);
        const fs::path target = host.data_folder() / name;
        const fs::path temporary = target.string() + ".writing";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(text, static_cast<std::streamsize>(size));
            written = static_cast<bool>(out.flush());
        }
        if (written) fs::rename(temporary, target, error);
        written = written && !error;
        if (!written) fs::remove(temporary, error);
    }
    if (written) ++host.writes_;
    lua_pushboolean(L, written);
    return 1;
}

int MenuScriptHost::on_frame(lua_State* L) {
    MenuScriptHost& host = self(L);
    luaL_checktype(L, 1, LUA_TFUNCTION);
    if (host.frame_ref_ != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, host.frame_ref_);
    lua_pushvalue(L, 1);
    host.frame_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

int MenuScriptHost::key_down(lua_State* L) {
    MenuScriptHost& host = self(L);
    const lua_Integer key = luaL_checkinteger(L, 1);
    lua_pushboolean(L, host.keys_ && key > 0 && key < 256 && host.keys_(static_cast<int>(key)));
    return 1;
}

int MenuScriptHost::screen_size(lua_State* L) {
    MenuScriptHost& host = self(L);
    lua_pushinteger(L, host.width_);
    lua_pushinteger(L, host.height_);
    return 2;
}

int MenuScriptHost::fill_rect(lua_State* L) {
    DrawOp op;
    op.kind = DrawOp::Kind::rect;
    op.x = luaL_checknumber(L, 1);
    op.y = luaL_checknumber(L, 2);
    op.w = luaL_checknumber(L, 3);
    op.h = luaL_checknumber(L, 4);
    op.color = color_argument(L, 5);
    if (!lua_isnoneornil(L, 6)) op.text = luaL_checkstring(L, 6);
    self(L).drawing_.ops.push_back(std::move(op));
    return 0;
}

int MenuScriptHost::line(lua_State* L) {
    DrawOp op;
    op.kind = DrawOp::Kind::line;
    op.x = luaL_checknumber(L, 1);
    op.y = luaL_checknumber(L, 2);
    op.x2 = luaL_checknumber(L, 3);
    op.y2 = luaL_checknumber(L, 4);
    op.width = luaL_checknumber(L, 5);
    op.color = color_argument(L, 6);
    self(L).drawing_.ops.push_back(std::move(op));
    return 0;
}

int MenuScriptHost::text(lua_State* L) {
    MenuScriptHost& host = self(L);
    if (host.raising_texts_ > 0) {
        --host.raising_texts_;
        return luaL_error(L, "text: drawing failed");
    }
    DrawOp op;
    op.kind = DrawOp::Kind::text;
    op.x = luaL_checknumber(L, 1);
    op.y = luaL_checknumber(L, 2);
    op.size = luaL_checknumber(L, 3);
    op.color = color_argument(L, 4);
    op.text = luaL_checkstring(L, 5);
    host.drawing_.ops.push_back(std::move(op));
    return 0;
}

int MenuScriptHost::clock(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(os::tick_count_ms()) / 1000.0);
    return 1;
}

}  // namespace vornsim
