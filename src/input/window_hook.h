#pragma once
// The game window's procedure replaced by a filter: F6 never reaches the game, and while the
// menu holds input, mouse buttons and the wheel do not either.

#include <cstdint>

#include "platform/window.h"

namespace rakoda {

// True means swallow: the game window must not see the message.
bool filter_window_message(std::uint32_t message, std::uintptr_t wparam);

// Our window procedure: filters, then hands on to the procedure it replaced.
std::intptr_t input_window_procedure(platform::WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wparam, std::intptr_t lparam) noexcept;

// Hooks `window` when no live window is hooked yet (the tick's hook step).
void hook_window(platform::WindowHandle window);

// Puts the replaced procedure back, or pins the plugin when that is not safe.
void unhook_window();

}  // namespace rakoda
