#pragma once
// Sampling the pointer for the menu script (PointerSnapshot is in input_guard.h).

#include <cstdint>

#include "input/input_guard.h"

namespace rakoda {

namespace pointer_flag {
inline constexpr std::uint32_t kGuardComplete = 1u << 0;
inline constexpr std::uint32_t kCursorValid = 1u << 1;
inline constexpr std::uint32_t kLookMode = 1u << 2;
inline constexpr std::uint32_t kPressHeld = 1u << 3;
}  // namespace pointer_flag

// Samples the pointer into the guard's tracking; first hooks the foreground game window when the
// guard is complete and no live window is hooked. Tick thread only.
PointerSnapshot take_pointer_snapshot(InputGuard& guard);

}  // namespace rakoda
