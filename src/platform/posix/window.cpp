/*
 * Forwards window, cursor and key requests to vornsim::os::user32, converting between the
 * platform's integer types and user32's. Zero results from user32 mostly become a false return.
 * The procedure that replace_window_procedure hands back in previous can be given to
 * call_window_procedure to continue the chain.
 */
#include "platform/window.h"

#include "sim/os/user32.h"

// The stand-in user32: the plugin's own imports of it.
namespace rakoda::platform {

namespace user32 = vornsim::os::user32;

WindowHandle foreground_window() {
    return user32::GetForegroundWindow();
}

bool window_process(WindowHandle window, std::uint32_t& process_id) {
    // The return value is a thread id, and zero means that the lookup failed.
    return user32::GetWindowThreadProcessId(window, &process_id) != 0;
}

bool is_window(WindowHandle window) {
    return user32::IsWindow(window) != 0;
}

std::uintptr_t window_procedure(WindowHandle window) {
    return static_cast<std::uintptr_t>(user32::GetWindowLongPtrW(window, user32::GWLP_WNDPROC));
}

bool replace_window_procedure(WindowHandle window, std::uintptr_t procedure,
                              std::uintptr_t& previous) {
    // A zero result can mean failure or a previous value of zero, and only the error code tells
    // them apart. Without this reset, a stale error would turn a successful call with previous 0
    // into false.
    user32::SetLastError(0);
    previous = static_cast<std::uintptr_t>(user32::SetWindowLongPtrW(
        window, user32::GWLP_WNDPROC, static_cast<std::intptr_t>(procedure)));
    return previous != 0 || user32::GetLastError() == 0;
}

std::intptr_t call_window_procedure(std::uintptr_t procedure, WindowHandle window,
                                    std::uint32_t message, std::uintptr_t wparam,
                                    std::intptr_t lparam) {
    return user32::CallWindowProcW(reinterpret_cast<user32::WNDPROC>(procedure), window, message,
                                   wparam, lparam);
}

std::intptr_t default_window_procedure(WindowHandle window, std::uint32_t message,
                                       std::uintptr_t wparam, std::intptr_t lparam) {
    return user32::DefWindowProcW(window, message, wparam, lparam);
}

bool cursor_in_client(WindowHandle window, std::int32_t& x, std::int32_t& y) {
    user32::POINT point{};
    // ScreenToClient converts point in place, so it must follow GetCursorPos. The outputs are
    // written only after both succeed.
    if (user32::GetCursorPos(&point) == 0 || user32::ScreenToClient(window, &point) == 0)
        return false;
    x = point.x;
    y = point.y;
    return true;
}

bool client_size(WindowHandle window, std::int32_t& width, std::int32_t& height) {
    user32::RECT rect{};
    // On failure width and height keep the caller's values.
    if (user32::GetClientRect(window, &rect) == 0) return false;
    width = rect.right;
    height = rect.bottom;
    return true;
}

std::int16_t async_key_state(std::int32_t virtual_key) {
    return user32::GetAsyncKeyState(virtual_key);
}

}  // namespace rakoda::platform
