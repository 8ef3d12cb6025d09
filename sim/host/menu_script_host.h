#pragma once
// The stand-in for the host's script runtime: Luau, sandboxed, running the installed menu script
// with the host functions its adapter reaches (the `vorn` table): memory of this process, the data
// file in the scripts' ".data" folder, key state, the pads, the screen size, drawing recorded per
// frame, and the frame callback, called once per host frame. A script that runs past its allowance
// of steps in one frame or of memory is stopped, as a host stops a runaway script.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sim/host/menu_frame.h"

struct lua_State;
struct lua_Debug;

namespace vornsim {

struct MenuScriptCost {
    std::uint64_t instructions = 0;   // Luau VM instructions of one frame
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

    // Steps are the runtime's checkpoints: each call and each turn of a loop.
    static constexpr std::uint64_t kStepAllowance = 10'000'000;  // per frame, load or evaluation
    static constexpr std::size_t kMemoryAllowance = std::size_t{16} << 20;  // bytes held

    // Runs "rakoda.luau" of the scripts folder in a fresh runtime, as the host does when it
    // (re)loads its scripts. Returns false, with the error in errors(), when it does not compile
    // (Luau's message and line) or does not run.
    bool load();
    // One host frame: calls the frame callback the script registered and records what it drew.
    void frame();
    // The cost of one frame (counts the instructions, stops the collector meanwhile).
    MenuScriptCost measured_frame();

    const MenuFrame& last_frame() const { return last_frame_; }
    // Errors that reached the runtime: a script that did not load, a frame that raised, a script
    // stopped for its allowance (it runs no more frames).
    const std::vector<std::string>& errors() const { return errors_; }
    std::size_t frames() const { return frames_; }
    // What the script's read_memory calls asked for so far: calls and bytes.
    struct MemoryReads {
        std::size_t calls = 0;
        std::size_t bytes = 0;
    };
    MemoryReads memory_reads() const { return memory_reads_; }

    void set_screen_size(int width, int height);
    // A surface of its own size (a game that renders at another size than its window), or back
    // to the window's size with 0, 0.
    void set_surface(int width, int height);
    bool surface_fixed() const { return surface_fixed_; }
    // The next `count` reads of 4 bytes (the block's sequence) see it odd, as while the plugin
    // writes the block.
    void tear_block_reads(std::size_t count) { torn_reads_ = count; }
    // The next `count` calls of the text function raise, as a host function may.
    void raise_in_text(std::size_t count) { raising_texts_ = count; }
    // The next writes of the data file fail, as on a full or read-only disk.
    void fail_writes(bool fail) { fail_writes_ = fail; }
    std::size_t writes() const { return writes_; }
    std::filesystem::path data_folder() const { return scripts_ / ".data"; }

    // The value of a Luau expression over the table the script returned (`Rakoda`), as text;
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
    static int pad(lua_State* L);
    static int screen_size(lua_State* L);
    static int fill_rect(lua_State* L);
    static int line(lua_State* L);
    static int text(lua_State* L);
    static int clock(lua_State* L);
    static MenuScriptHost& self(lua_State* L);
    static void* allocate(void* host, void* block, std::size_t old_size, std::size_t new_size);
    static void interrupt(lua_State* L, int gc);
    static void count_step(lua_State* L, lua_Debug* ar);

    void close();
    void open_runtime();
    // Compiles `source` and loads it onto the script's thread; false with Luau's message there.
    bool load_chunk(const char* chunk_name, const std::string& source);
    // lua_pcall on the script's thread from a fresh step count; false with the error's text in
    // `error` and nothing left on the stack.
    bool call(int arguments, int results, std::string& error);
    // After a run: a script that went past an allowance is stopped, with the reason in errors().
    bool stop_if_over();

    std::filesystem::path scripts_;
    KeySource keys_;
    lua_State* L_ = nullptr;       // the runtime, with the host's libraries and `vorn`
    lua_State* script_ = nullptr;  // the script's sandboxed thread
    int thread_ref_ = -1;          // LUA_NOREF
    int frame_ref_ = -1;
    int module_ref_ = -1;  // the script's returned table
    std::size_t memory_used_ = 0;
    std::uint64_t steps_ = 0;              // in the current run
    std::uint64_t* counted_instructions_ = nullptr;
    std::string stopped_;  // why the script is being stopped; set, every checkpoint raises
    MenuFrame drawing_;
    MenuFrame last_frame_;
    std::vector<std::string> errors_;
    std::size_t frames_ = 0;
    std::size_t writes_ = 0;
    bool fail_writes_ = false;
    std::size_t torn_reads_ = 0;
    MemoryReads memory_reads_;
    std::size_t raising_texts_ = 0;
    int width_ = 1280;
    int height_ = 720;
    bool surface_fixed_ = false;
};

}  // namespace vornsim
