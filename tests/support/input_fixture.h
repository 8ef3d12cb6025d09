#pragma once
// The plugin started in the simulated game with its input guard installed, and the user's and
// the game's sides of input at hand.

#include <cstdint>
#include <string>

#include "input/menu_input_block.h"
#include "input/pointer_snapshot.h"
#include "sim/os/clock.h"
#include "sim/os/desktop.h"
#include "sim/os/user32.h"
#include "support/world_fixture.h"

namespace rakoda::test {

namespace vk {
inline constexpr std::int32_t kLeftButton = 0x01;
inline constexpr std::int32_t kRightButton = 0x02;
inline constexpr std::int32_t kEnter = 0x0D;
inline constexpr std::int32_t kShift = 0x10;
inline constexpr std::int32_t kControl = 0x11;
inline constexpr std::int32_t kAlt = 0x12;
inline constexpr std::int32_t kEscape = 0x1B;
inline constexpr std::int32_t kA = 0x41;
inline constexpr std::int32_t kF1 = 0x70;
inline constexpr std::int32_t kF2 = 0x71;
inline constexpr std::int32_t kF6 = 0x75;
}  // namespace vk

namespace wm {
inline constexpr std::uint32_t kKeyDown = 0x0100;
inline constexpr std::uint32_t kKeyUp = 0x0101;
inline constexpr std::uint32_t kSysKeyDown = 0x0104;
inline constexpr std::uint32_t kSysKeyUp = 0x0105;
inline constexpr std::uint32_t kMouseMove = 0x0200;
inline constexpr std::uint32_t kLeftButtonDown = 0x0201;
inline constexpr std::uint32_t kLeftButtonUp = 0x0202;
inline constexpr std::uint32_t kRightButtonDown = 0x0204;
inline constexpr std::uint32_t kMouseWheel = 0x020A;
inline constexpr std::uint32_t kMouseHWheel = 0x020E;
}  // namespace wm

class InputWorld : public WorldFixture {
  protected:
    vornsim::GameInput& game_input() { return game().input(); }
    vornsim::os::HWND game_window() { return game().input().window(); }

    // What the UI poll does for "ui_open" and "ui_close".
    void ui_open() { begin_menu_input_block(vornsim::os::tick_count_ms()); }
    void ui_close() { end_menu_input_block(); }
    void advance_ms(std::uint64_t ms) { vornsim::os::advance_ms(ms); }

    // One game frame after a clean record: what the game sees of what the user just did.
    vornsim::GameSaw frame() {
        game_input().clear_saw();
        game_input().frame();
        return game_input().saw();
    }
    PointerSnapshot snapshot() { return take_pointer_snapshot(state().input_guard); }

    std::uintptr_t slot_content(const std::string& name) { return game_input().slot_content(name); }
    std::uintptr_t window_procedure(vornsim::os::HWND window) {
        return static_cast<std::uintptr_t>(
            vornsim::os::user32::GetWindowLongPtrW(window, vornsim::os::user32::GWLP_WNDPROC));
    }
};

// How many key messages with `vk` the game's window procedure received.
inline std::size_t key_messages(const vornsim::GameSaw& saw, std::uintptr_t vk) {
    std::size_t n = 0;
    for (const auto& [message, key] : saw.key_messages) n += key == vk ? 1 : 0;
    return n;
}

inline std::size_t messages(const vornsim::GameSaw& saw, std::uint32_t message) {
    const auto it = saw.messages.find(message);
    return it == saw.messages.end() ? 0 : it->second;
}

}  // namespace rakoda::test
