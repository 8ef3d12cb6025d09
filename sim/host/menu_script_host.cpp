#include "sim/host/menu_script_host.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "lua.h"
#include "luacode.h"
#include "lualib.h"
#include "sim/os/clock.h"
#include "sim/os/desktop.h"
#include "sim/os/own_memory.h"

namespace vornsim {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxMemoryRead = 4096;
constexpr const char* kScriptName = "rakoda.luau";

// A data file is named by a plain file name: no folder, no way out of the data folder.
bool plain_file_name(std::string_view name) {
    // Refusing a leading dot rules out "." and ".."; the character set below has no slash,
    // backslash or colon, so a name cannot lead into another folder or drive.
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::uint32_t color_argument(lua_State* L, int index) {
    const double value = luaL_checknumber(L, index);
    // Written as a negated range test so that NaN is refused too. Converting a double outside the
    // range to an unsigned integer would be undefined.
    if (!(value >= 0 && value <= 4294967295.0)) luaL_argerror(L, index, "colour 0xRRGGBBAA");
    return static_cast<std::uint32_t>(value);
}

// The libraries a host keeps for its scripts: Luau's general ones, not debug.
void open_kept_libraries(lua_State* L) {
    const luaL_Reg libraries[] = {
        {"", luaopen_base},           {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_TABLIBNAME, luaopen_table}, {LUA_OSLIBNAME, luaopen_os},
        {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math},
        {LUA_UTF8LIBNAME, luaopen_utf8}, {LUA_BITLIBNAME, luaopen_bit32},
        {LUA_BUFFERLIBNAME, luaopen_buffer}};
    for (const luaL_Reg& library : libraries) {
        lua_pushcfunction(L, library.func, nullptr);
        lua_pushstring(L, library.name);
        // Each opener registers its library itself, so its results are dropped.
        lua_call(L, 1, 0);
    }
}

// "chunk:line: " of the innermost script function running, as Luau's own messages begin.
std::string script_place(lua_State* L) {
    lua_Debug ar;
    // Walks outwards from the running function. C functions have no current line and are passed
    // over, so an error inside a host function is placed at the script line that called it.
    for (int level = 0; lua_getinfo(L, level, "sl", &ar); ++level)
        if (ar.currentline > 0)
            return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
    return "";
}

}  // namespace

MenuScriptHost::MenuScriptHost(fs::path scripts_directory, KeySource keys)
    : scripts_(std::move(scripts_directory)), keys_(std::move(keys)) {}

MenuScriptHost::~MenuScriptHost() {
    close();
}

void MenuScriptHost::close() {
    // Closing frees every block through allocate(), so the host's members must still be alive; the
    // destructor body guarantees that. The script thread belongs to L_ and goes with it.
    if (L_) lua_close(L_);
    L_ = nullptr;
    script_ = nullptr;
    thread_ref_ = frame_ref_ = module_ref_ = LUA_NOREF;
    // Forgets the stop reason for the next runtime, so whoever wants to report it must do so
    // before closing.
    stopped_.clear();
}

MenuScriptHost& MenuScriptHost::self(lua_State* L) {
    return *static_cast<MenuScriptHost*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Every block of the runtime; past the memory allowance nothing more is given, the script raises
// "not enough memory" and is stopped after the run.
void* MenuScriptHost::allocate(void* host, void* block, std::size_t old_size,
                               std::size_t new_size) {
    MenuScriptHost& self = *static_cast<MenuScriptHost*>(host);
    if (new_size == 0) {
        std::free(block);
        self.memory_used_ -= old_size;
        return nullptr;
    }
    // The old size is already part of memory_used_, so the subtraction cannot wrap: growing 64
    // bytes to 128 counts as 64 more. Shrinking is never refused, and the first stop reason is
    // kept.
    if (new_size > old_size && self.memory_used_ - old_size + new_size > kMemoryAllowance) {
        if (self.stopped_.empty())
            self.stopped_ = "the script was stopped: it needed more than its " +
                            std::to_string(kMemoryAllowance >> 20) + " MiB of memory";
        return nullptr;
    }
    void* moved = std::realloc(block, new_size);
    // A failed realloc leaves the old block in place, so the count moves only on success.
    if (moved) self.memory_used_ = self.memory_used_ - old_size + new_size;
    return moved;
}

// At each call and each turn of a loop. Once the script is being stopped, every checkpoint
// raises, so no pcall of its own keeps it running.
void MenuScriptHost::interrupt(lua_State* L, int gc) {
    if (gc >= 0) return;  // a collector step, where nothing may be raised
    MenuScriptHost& host = *static_cast<MenuScriptHost*>(lua_callbacks(L)->userdata);
    // steps_ starts from zero in each call(), so the allowance is per run and not for the script's
    // lifetime.
    if (host.stopped_.empty() && ++host.steps_ > kStepAllowance)
        host.stopped_ = script_place(L) + "the script was stopped: it ran past its allowance of " +
                        std::to_string(kStepAllowance) + " steps";
    if (!host.stopped_.empty()) {
        lua_pushstring(L, host.stopped_.c_str());
        lua_error(L);
    }
}

// Called for each instruction while single-stepping is on. The pointer is null except during
// measured_frame().
void MenuScriptHost::count_step(lua_State* L, lua_Debug*) {
    MenuScriptHost& host = *static_cast<MenuScriptHost*>(lua_callbacks(L)->userdata);
    if (host.counted_instructions_) ++*host.counted_instructions_;
}

void MenuScriptHost::open_runtime() {
    close();
    memory_used_ = 0;
    L_ = lua_newstate(allocate, this);
    lua_Callbacks* callbacks = lua_callbacks(L_);
    callbacks->userdata = this;
    callbacks->interrupt = interrupt;
    callbacks->debugstep = count_step;
    open_kept_libraries(L_);
    const luaL_Reg functions[] = {{"read_memory", read_memory},
                                  {"write_data_file", write_data_file},
                                  {"on_frame", on_frame},
                                  {"key_down", key_down},
                                  {"pad", pad},
                                  {"screen_size", screen_size},
                                  {"fill_rect", fill_rect},
                                  {"line", line},
                                  {"text", text},
                                  {"clock", clock}};
    lua_newtable(L_);
    for (const luaL_Reg& function : functions) {
        lua_pushlightuserdata(L_, this);
        lua_pushcclosure(L_, function.func, function.name, 1);
        lua_setfield(L_, -2, function.name);
    }
    lua_setglobal(L_, "vorn");
    // Libraries and globals read-only; the script writes its globals into its own thread's.
    luaL_sandbox(L_);
    script_ = lua_newthread(L_);
    thread_ref_ = lua_ref(L_, -1);
    lua_pop(L_, 1);
    luaL_sandboxthread(script_);
}

// Leaves the compiled function on the script's stack, or an error message in its place when it
// returns false; the caller must take either one off or close the runtime.
bool MenuScriptHost::load_chunk(const char* chunk_name, const std::string& source) {
    std::size_t size = 0;
    char* bytecode = luau_compile(source.data(), source.size(), nullptr, &size);
    if (!bytecode) {
        lua_pushstring(script_, "the compiler gave nothing");
        return false;
    }
    // A source Luau refuses compiles to its error, which luau_load reports with the line.
    const int status = luau_load(script_, chunk_name, bytecode, size, 0);
    std::free(bytecode);
    return status == 0;
}

// On success the results stay on the stack for the caller. On failure the message is moved into
// `error` and the stack is left as it was before the function and its arguments were pushed.
bool MenuScriptHost::call(int arguments, int results, std::string& error) {
    steps_ = 0;
    if (lua_pcall(script_, arguments, results, 0) == LUA_OK) return true;
    const char* message = lua_tostring(script_, -1);
    error = message ? message : "script error";
    lua_pop(script_, 1);
    return false;
}

// Needed even after a successful call, since a script can catch a memory error and finish before
// the next checkpoint. When it returns true the runtime is gone, and script_ must not be used.
bool MenuScriptHost::stop_if_over() {
    if (stopped_.empty()) return false;
    errors_.push_back(stopped_);
    close();
    return true;
}

bool MenuScriptHost::load() {
    open_runtime();
    std::ifstream in(scripts_ / kScriptName, std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The buffer iterators set no flags on the stream, so this tests whether the file could be
    // opened. An empty file passes.
    if (!in) {
        errors_.push_back(std::string(kScriptName) + ": cannot be read");
        close();
        return false;
    }
    std::string error;
    if (!load_chunk("=rakoda.luau", source)) {
        error = lua_tostring(script_, -1);
    } else if (call(0, 1, error)) {
        module_ref_ = lua_ref(script_, -1);
        lua_pop(script_, 1);
    }
    if (stop_if_over()) return false;
    // The reference stays LUA_NOREF unless the script both compiled and ran, so one test covers
    // both failures.
    if (module_ref_ == LUA_NOREF) {
        errors_.push_back(error);
        close();
        return false;
    }
    return true;
}

void MenuScriptHost::frame() {
    drawing_.ops.clear();
    drawing_.width = width_;
    drawing_.height = height_;
    if (script_ && frame_ref_ != LUA_NOREF) {
        lua_getref(script_, frame_ref_);
        std::string error;
        // An error raised by a stop is left to stop_if_over(), so it is not listed twice. Whatever
        // was drawn before an error stays in the frame.
        if (!call(0, 0, error) && stopped_.empty()) errors_.push_back(error);
        stop_if_over();
    }
    ++frames_;
    // Runs without a script too, giving an empty frame. The swap hands the old operation list
    // back, and its storage is reused.
    std::swap(last_frame_, drawing_);
}

MenuScriptCost MenuScriptHost::measured_frame() {
    MenuScriptCost cost;
    if (!script_) return cost;
    counted_instructions_ = &cost.instructions;
    lua_singlestep(script_, 1);
    // With the collector paused nothing is freed during the frame, so the growth of the heap is
    // what the frame allocated. The two counts are whole KiB and the remaining bytes: 3 and 100
    // make 3172.
    lua_gc(L_, LUA_GCSTOP, 0);
    const auto used = [this] {
        return static_cast<std::uint64_t>(lua_gc(L_, LUA_GCCOUNT, 0)) * 1024 +
               static_cast<std::uint64_t>(lua_gc(L_, LUA_GCCOUNTB, 0));
    };
    const std::uint64_t before = used();
    frame();
    // A script stopped during the frame took its runtime along, so there is nothing to read or
    // restore, and garbage_bytes keeps its initial value.
    if (L_) {
        const std::uint64_t after = used();
        lua_gc(L_, LUA_GCRESTART, 0);
        lua_singlestep(script_, 0);
        cost.garbage_bytes = after > before ? after - before : 0;
    }
    // The pointer refers to the local `cost` and must not outlive this call.
    counted_instructions_ = nullptr;
    return cost;
}

void MenuScriptHost::set_screen_size(int width, int height) {
    width_ = width;
    height_ = height;
}

void MenuScriptHost::set_surface(int width, int height) {
    surface_fixed_ = width > 0 && height > 0;
    if (surface_fixed_) set_screen_size(width, height);
}

std::string MenuScriptHost::evaluate(const std::string& expression) {
    if (!script_ || module_ref_ == LUA_NOREF) return "error: no script";
    // The module comes in as the chunk's argument, so an expression can use `Rakoda` without the
    // script having a global of that name.
    const std::string chunk = "local Rakoda = ...; return tostring(" + expression + ")";
    std::string error;
    if (!load_chunk("=evaluate", chunk)) {
        error = lua_tostring(script_, -1);
        lua_pop(script_, 1);
        return "error: " + error;
    }
    lua_getref(script_, module_ref_);
    if (!call(1, 1, error)) {
        if (stop_if_over()) return "error: " + errors_.back();
        return "error: " + error;
    }
    // Copied before the pop, because the characters belong to a Lua string that may be collected
    // afterwards.
    std::string value = lua_tostring(script_, -1) ? lua_tostring(script_, -1) : "nil";
    lua_pop(script_, 1);
    if (stop_if_over()) return "error: " + errors_.back();
    return value;
}

std::string MenuScriptHost::state_field(const std::string& field) {
    return evaluate("(function() local s = Rakoda.read_state() return s and s." + field +
                    " end)()");
}

bool MenuScriptHost::send(const std::string& name) {
    // The long brackets let quotes and backslashes in a name through unescaped; the name itself
    // must not contain the closing bracket sequence. Errors come back as other strings, so they
    // count as false.
    return evaluate(
               "(function() local s = Rakoda.read_state() return s ~= nil and "
               "(Rakoda.send(s, [==[" +
               name + "]==])) end)()") == "true";
}

// read_memory(address, count): the bytes, or nil where the memory cannot be read. Reads go
// through the kernel, so an unmapped address answers nil instead of faulting the host.
int MenuScriptHost::read_memory(lua_State* L) {
    const double address = luaL_checknumber(L, 1);
    const int count = luaL_checkinteger(L, 2);
    MemoryReads& reads = self(L).memory_reads_;
    ++reads.calls;
    reads.bytes += static_cast<std::size_t>(std::max(count, 0));
    if (address < 0 || count <= 0 || static_cast<std::size_t>(count) > kMaxMemoryRead) {
        lua_pushnil(L);
        return 1;
    }
    char buffer[kMaxMemoryRead];
    if (!os::read_own_memory(static_cast<std::uint64_t>(address), buffer,
                             static_cast<std::size_t>(count))) {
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
            // The flush brings write errors to light before the rename. The enclosing scope closes
            // the stream first, since Windows normally refuses to rename a file that is open.
            written = static_cast<bool>(out.flush());
        }
        if (written) fs::rename(temporary, target, error);
        written = written && !error;
        // On failure only the temporary file is removed, so an earlier target stays as it was. The
        // script gets false instead of an error.
        if (!written) fs::remove(temporary, error);
    }
    if (written) ++host.writes_;
    lua_pushboolean(L, written);
    return 1;
}

int MenuScriptHost::on_frame(lua_State* L) {
    MenuScriptHost& host = self(L);
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // Dropping the old reference lets the replaced function be collected. The type check above
    // comes first, so a wrong argument leaves the registered function in place.
    if (host.frame_ref_ != LUA_NOREF) lua_unref(L, host.frame_ref_);
    host.frame_ref_ = lua_ref(L, 1);
    return 0;
}

int MenuScriptHost::key_down(lua_State* L) {
    MenuScriptHost& host = self(L);
    const int key = luaL_checkinteger(L, 1);
    // An empty key source or a code outside 1 to 255 reads as not pressed.
    lua_pushboolean(L, host.keys_ && key > 0 && key < 256 && host.keys_(static_cast<int>(key)));
    return 1;
}

// pad(index): pad 0 to 3 as the host reads it, not through the game's input: its buttons
// (XInput's wButtons), triggers (0 to 255) and sticks (-32768 to 32767, left x and y, right x
// and y); nothing when the pad is absent.
int MenuScriptHost::pad(lua_State* L) {
    const int index = luaL_checkinteger(L, 1);
    if (index < 0 || index > 3) return 0;
    const os::PadInput in = os::pad(static_cast<std::uint32_t>(index));
    if (!in.connected) return 0;
    lua_pushinteger(L, in.buttons);
    lua_pushinteger(L, in.left_trigger);
    lua_pushinteger(L, in.right_trigger);
    lua_pushinteger(L, in.left_x);
    lua_pushinteger(L, in.left_y);
    lua_pushinteger(L, in.right_x);
    lua_pushinteger(L, in.right_y);
    return 7;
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
    // A label turns the rectangle into a button for MenuFrame's lookups. The operation is stored
    // only after every argument has passed, so a bad call draws nothing.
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
        // Counted down before raising, so exactly the requested number of calls fail and later
        // ones draw again.
        --host.raising_texts_;
        luaL_error(L, "text: drawing failed");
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
    lua_pushnumber(L, static_cast<double>(os::tick_count_ms()) / 1000.0);
    return 1;
}

}  // namespace vornsim
