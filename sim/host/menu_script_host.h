#pragma once
// The stand-in for the host's script runtime: Lua 5.1 running the installed menu script with the
// host functions its adapter reaches (the `vorn` table): memory of this process, the data file in
// the scripts' ".data" folder, key state, the screen size, drawing recorded per frame, and the
// frame callback, called once per host frame.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sim/host/menu_frame.h"

struct lua_State;

namespace vornsim {

struct MenuScriptCost {
    std::uint64_t instructions = 0;   // Lua VM instructions of one frame
    std::uint64_t garbage_bytes = 0;  // bytes the frame allocated, with the collector stopped
};

class MenuScriptHost {
  public:
    // Whether a Windows virtual key is held, as the host's key query answers.
    using KeySource = std::function<bool(int virtual_key)>;

    MenuScriptHost(std::filesystem::path scripts_directory, KeySource keys);
    ~MenuScriptHost();
    MenuScriptHost(const MenuScriptHost&) = delete;
    MenuScriptHost& operator=(const MenuScriptHost&) = delete;

    // Runs "rakoda.luau" of the scripts folder in a fresh runtime, as the host does when it
    // (re)loads its scripts. Returns false, with the error in errors(), when it does not run.
    bool load();
    // One host frame: calls the frame callback the script registered and records what it drew.
    void frame();
    // The cost of one frame (counts the instructions, stops the collector meanwhile).
    MenuScriptCost measured_frame();

    const MenuFrame& last_frame() const { return last_frame_; }
    // Errors that reached the runtime: a script that did not load or a frame that raised.
    const std::vector<std::string>& errors() const { return errors_; }
    std::size_t frames() const { return frames_; }

    void set_screen_size(int width, int height);
    // The next `count` reads of 4 bytes (the block's sequence) see it odd, as while the plugin
    // writes the block.
    void tear_block_reads(std::size_t count) { torn_reads_ = count; }
    // The next `count` calls of the text function raise, as a host function may.
    void raise_in_text(std::size_t count) { raising_texts_ = count; }
    // The next writes of the data file fail, as on a full or read-only disk.
    void fail_writes(bool fail) { fail_writes_ = fail; }
    std::size_t writes() const { return writes_; }
    std::filesystem::path data_folder() const { return scripts_ / ".data"; }

    // The value of a Lua expression over the table the script returned (`Rakoda`), as text;
    // "error: ..." when it raises. For tests and scenarios.
    std::string evaluate(const std::string& expression);
    // A field of the state as the script decodes it from the block now ("nil" when the block
    // cannot be read).
    std::string state_field(const std::string& field);
    // Sends a command through the script's protocol layer, for the selection it reads now.
    bool send(const std::string& name);

  private:
    static int read_memory(lua_State* L);
    static int write_data_file(lua_State* L);
    static int on_frame(lua_State* L);
    static int key_down(lua_State* L);
    static int screen_size(lua_State* L);
    static int fill_rect(lua_State* L);
    static int line(lua_State* L);
    static int text(lua_State* L);
    static int clock(lua_State* L);
    static MenuScriptHost& self(lua_State* L);

    void close();
    void open_runtime();

    std::filesystem::path scripts_;
    KeySource keys_;
    lua_State* L_ = nullptr;
    int frame_ref_ = -2;   // LUA_NOREF
    int module_ref_ = -2;  // the script's returned table
    MenuFrame drawing_;
    MenuFrame last_frame_;
    std::vector<std::string> errors_;
    std::size_t frames_ = 0;
    std::size_t writes_ = 0;
    bool fail_writes_ = false;
    std::size_t torn_reads_ = 0;
    std::size_t raising_texts_ = 0;
    int width_ = 1280;
    int height_ = 720;
};

}  // namespace vornsim
