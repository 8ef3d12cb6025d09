#pragma once
// The desktop through the plugin's own imports: the foreground window and its process, window
// procedures, the cursor and client area, and the true key state. The game's own imports may
// be redirected (input/), these never are.

#include <cstdint>

namespace rakoda::platform {

using WindowHandle = void*;
// The system's window-procedure shape: window, message, wParam, lParam.
using WindowProcedure = std::intptr_t (*)(WindowHandle window, std::uint32_t message,
                                          std::uintptr_t wparam, std::intptr_t lparam);

WindowHandle foreground_window();
// The process that owns `window`; false when the system cannot tell.
bool window_process(WindowHandle window, std::uint32_t& process_id);
bool is_window(WindowHandle window);

// The window's current procedure; 0 when the system does not say.
std::uintptr_t window_procedure(WindowHandle window);
// Installs `procedure`; `previous` is what the system reports was there (may be 0). False only
// when the system reports a failure.
bool replace_window_procedure(WindowHandle window, std::uintptr_t procedure,
                              std::uintptr_t& previous);
std::intptr_t call_window_procedure(std::uintptr_t procedure, WindowHandle window,
                                    std::uint32_t message, std::uintptr_t wparam,
                                    std::intptr_t lparam);
std::intptr_t default_window_procedure(WindowHandle window, std::uint32_t message,
                                       std::uintptr_t wparam, std::intptr_t lparam);

// The cursor in the window's client coordinates.
bool cursor_in_client(WindowHandle window, std::int32_t& x, std::int32_t& y);
// The right and bottom of the client rectangle.
bool client_size(WindowHandle window, std::int32_t& width, std::int32_t& height);

// High bit set while the key is down.
std::int16_t async_key_state(std::int32_t virtual_key);

}  // namespace rakoda::platform
