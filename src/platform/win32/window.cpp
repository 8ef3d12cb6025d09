/*
 * Forwards window, cursor and key requests to the Win32 API, turning the opaque WindowHandle into
 * an HWND and failed calls mostly into false. Outputs of the process, cursor and size queries are
 * written only on success.
 */
#include "platform/window.h"

#include <windows.h>

namespace rakoda::platform {
namespace {

HWND to_hwnd(WindowHandle window) {
    return static_cast<HWND>(window);
}

}  // namespace

WindowHandle foreground_window() {
    return GetForegroundWindow();
}

bool window_process(WindowHandle window, std::uint32_t& process_id) {
    DWORD id = 0;
    if (GetWindowThreadProcessId(to_hwnd(window), &id) == 0) return false;
    process_id = id;
    return true;
}

bool is_window(WindowHandle window) {
    return IsWindow(to_hwnd(window)) != FALSE;
}

std::uintptr_t window_procedure(WindowHandle window) {
    return static_cast<std::uintptr_t>(GetWindowLongPtrW(to_hwnd(window), GWLP_WNDPROC));
}

bool replace_window_procedure(WindowHandle window, std::uintptr_t procedure,
                              std::uintptr_t& previous) {
    // SetWindowLongPtrW returns zero both on failure and when the previous value was zero.
    // Clearing the error first lets GetLastError separate the two cases.
    SetLastError(0);
    previous = static_cast<std::uintptr_t>(
        SetWindowLongPtrW(to_hwnd(window), GWLP_WNDPROC, static_cast<LONG_PTR>(procedure)));
    return previous != 0 || GetLastError() == 0;
}

std::intptr_t call_window_procedure(std::uintptr_t procedure, WindowHandle window,
                                    std::uint32_t message, std::uintptr_t wparam,
                                    std::intptr_t lparam) {
    // The value obtained for a previous procedure may be a special handle instead of a code
    // address, so it must go through CallWindowProcW and not be called directly.
    return CallWindowProcW(reinterpret_cast<WNDPROC>(procedure), to_hwnd(window), message, wparam,
                           lparam);
}

std::intptr_t default_window_procedure(WindowHandle window, std::uint32_t message,
                                       std::uintptr_t wparam, std::intptr_t lparam) {
    return DefWindowProcW(to_hwnd(window), message, wparam, lparam);
}

bool cursor_in_client(WindowHandle window, std::int32_t& x, std::int32_t& y) {
    POINT point{};
    if (!GetCursorPos(&point) || !ScreenToClient(to_hwnd(window), &point)) return false;
    x = point.x;
    y = point.y;
    return true;
}

bool client_size(WindowHandle window, std::int32_t& width, std::int32_t& height) {
    RECT rect{};
    if (!GetClientRect(to_hwnd(window), &rect)) return false;
    // A client rectangle starts at 0,0, so its right and bottom equal its width and height, for
    // example 1280 and 720.
    width = rect.right;
    height = rect.bottom;
    return true;
}

std::int16_t async_key_state(std::int32_t virtual_key) {
    return GetAsyncKeyState(virtual_key);
}

}  // namespace rakoda::platform
