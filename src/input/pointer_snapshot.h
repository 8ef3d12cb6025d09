#pragma once
// The pointer as the menu script sees it: cursor in the game window's client area, the client
// size, left-button presses and the wheel turns taken from the game.

#include <cstdint>

#include "input/input_guard.h"

namespace rakoda {

namespace pointer_flag {
inline constexpr std::uint32_t kGuardComplete = 1u << 0;
inline constexpr std::uint32_t kCursorValid = 1u << 1;
inline constexpr std::uint32_t kLookMode = 1u << 2;
inline constexpr std::uint32_t kPressHeld = 1u << 3;
}  // namespace pointer_flag

struct PointerSnapshot {
    std::int32_t flags = 0;
    std::int32_t press_count = 0;
    std::int32_t release_count = 0;
    std::int32_t cursor_x = 0;
    std::int32_t cursor_y = 0;
    std::int32_t client_width = 0;
    std::int32_t client_height = 0;
    std::int32_t press_x = 0;
    std::int32_t press_y = 0;
    std::int32_t wheel = 0;
};

// Samples the pointer into the guard's tracking; first hooks the foreground game window when the
// guard is complete and no live window is hooked. Tick thread only.
PointerSnapshot take_pointer_snapshot(InputGuard& guard);

}  // namespace rakoda
