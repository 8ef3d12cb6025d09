#pragma once
// The game's side of input: its window and window procedure, and the frame in which it pumps
// its messages and reads keys, raw input and pads, every call through its own import slots
// (so whatever a plugin put into those slots is what the game gets). It records what it saw.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/game/image_imports.h"
#include "sim/os/desktop.h"
#include "sim/os/xinput.h"

namespace vornsim {

// What the game saw, since the last clear.
struct GameSaw {
    // Window messages its procedure received, by message number.
    std::map<std::uint32_t, std::size_t> messages;
    // Key messages (down, up, system down, system up) with their virtual key, in order.
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> key_messages;
    std::int32_t wheel = 0;  // vertical wheel deltas its procedure received
    // Raw input read through GetRawInputData.
    std::int32_t raw_dx = 0, raw_dy = 0;
    std::uint32_t raw_mouse_buttons = 0;                            // every button flag seen, or-ed
    std::vector<std::pair<std::uint16_t, std::uint16_t>> raw_keys;  // (virtual key, flags)
    std::size_t raw_hid = 0;
    // The last frame's reads.
    std::array<bool, 256> async_down{};         // GetAsyncKeyState high bit
    std::array<std::uint8_t, 256> keyboard{};   // GetKeyboardState
    std::array<std::int16_t, 256> key_state{};  // GetKeyState
    std::array<std::uint32_t, 4> pad_result{};
    os::user32::POINT cursor{};  // GetCursorPos
    std::array<os::XINPUT_STATE, 4> pads{};
    std::size_t cursor_moves_refused = 0;  // SetCursorPos calls that did not move the cursor
};

class GameInput {
  public:
    explicit GameInput(const ImportSlots& slots);
    ~GameInput();
    GameInput(const GameInput&) = delete;
    GameInput& operator=(const GameInput&) = delete;

    os::HWND window() const { return window_; }
    // The game destroys its window and creates a new one, which comes to the foreground.
    void recreate_window();

    // One game frame: dispatch every pending message, then read all keys, the keyboard and
    // the four pads.
    void frame();
    // Dispatches pending messages only (the window thread's part of a frame).
    void pump_messages();
    // The game puts the cursor back to its window's centre, as it does in mouse look.
    void recenter_cursor();

    GameSaw saw() const;
    void clear_saw();

    // Calls the function in the named slot ("USER32.dll!GetAsyncKeyState").
    std::uint64_t slot(const std::string& name) const;
    std::uintptr_t slot_content(const std::string& name) const;

  private:
    static std::intptr_t procedure(os::HWND window, std::uint32_t message, std::uintptr_t wparam,
                                   std::intptr_t lparam);
    std::intptr_t handle(os::HWND window, std::uint32_t message, std::uintptr_t wparam,
                         std::intptr_t lparam);
    void read_raw_input(std::intptr_t handle);
    std::uint64_t imported(const std::string& name) const;  // 0 when not imported
    void read_devices();

    ImportSlots slots_;
    // The slots the game calls through, found once as a loader-resolved game would.
    struct CallSlots {
        std::uint64_t peek, dispatch, async_key, key_state, keyboard, raw_input, pad, def, cursor,
            cursor_read;
    } calls_;
    os::HWND window_ = nullptr;
    mutable std::mutex mutex_;
    GameSaw saw_;
};

}  // namespace vornsim
