#pragma once
// The hold on game input while the menu is open: a deadline the menu keeps renewing, and the
// keys and pad buttons still hidden from the game after it closes until they are released.
// Shared by the window procedure, the import replacements (any game thread) and the tick.

#include <atomic>
#include <cstdint>

#include "platform/window.h"

namespace rakoda {

// Atomics only: the game's threads read them while the tick writes.
struct MenuInputState {
    std::atomic<std::uint64_t> block_deadline{0};  // tick count in ms; 0 means no block
    std::atomic<bool> guard_installed{false};
    std::atomic<bool> look_mode{false};
    std::atomic<std::uint32_t> release_keys{0};  // Esc, Enter, F6, left and right button
    std::atomic<std::uint32_t> pad_release_buttons[4]{};  // wButtons bits, and the triggers
    std::atomic<std::int32_t> wheel_total{0};
    // Written by the tick's hook step and by removal only; read by the window procedure.
    std::atomic<platform::WindowHandle> hooked_window{nullptr};
    std::atomic<std::uintptr_t> previous_window_procedure{0};
};

inline constexpr std::uint64_t kMenuInputHoldMs = 1250;
inline constexpr std::uint32_t kAllReleaseKeys = 0x1F;
// Every button a pad has, and its two triggers.
inline constexpr std::uint32_t kLeftTriggerBit = 1u << 16;
inline constexpr std::uint32_t kRightTriggerBit = 1u << 17;
inline constexpr std::uint32_t kPadReleaseButtons = 0xFFFF | kLeftTriggerBit | kRightTriggerBit;

MenuInputState& menu_input_state();

// Starts or renews the hold until now + 1250 ms.
void begin_menu_input_block(std::uint64_t now_ms);

// Ends the hold; when one had been started, the closing keys stay hidden until released.
void end_menu_input_block();

bool is_menu_input_blocked(std::uint64_t now_ms);

// The guard is installed and the hold has not lapsed at the current tick count.
bool input_held_now();

}  // namespace rakoda
