// The real user32 under the stand-in's names and types: the Windows signatures, so each call is
// the system's own.
#include "sim/os/user32.h"

#include <windows.h>

namespace vornsim::os::user32 {
namespace {

::HWND to_hwnd(HWND window) {
    return static_cast<::HWND>(window);
}

}  // namespace

std::int16_t GetAsyncKeyState(std::int32_t vk) {
    // The leading :: matters throughout: without it the name would find the wrapper itself and
    // recurse. The top bit means the key is down, so a held key comes back negative.
    return ::GetAsyncKeyState(vk);
}
std::int16_t GetKeyState(std::int32_t vk) {
    return ::GetKeyState(vk);
}
std::int32_t GetKeyboardState(std::uint8_t* state) {
    return ::GetKeyboardState(state);
}
std::uint32_t GetRawInputData(void* raw_input, std::uint32_t command, void* data,
                              std::uint32_t* size, std::uint32_t header_size) {
    // With data null the system just writes the needed size; a failure comes back as 0xFFFFFFFF,
    // so test for that before using the result as a length.
    return ::GetRawInputData(static_cast<HRAWINPUT>(raw_input), command, data,
                             reinterpret_cast<UINT*>(size), header_size);
}
std::intptr_t DispatchMessageW(const MSG* msg) {
    // The message is not converted, just viewed as the system's type, so both MSG structs must
    // keep the same layout. The same holds for POINT and RECT below.
    return ::DispatchMessageW(reinterpret_cast<const ::MSG*>(msg));
}
std::intptr_t DispatchMessageA(const MSG* msg) {
    return ::DispatchMessageA(reinterpret_cast<const ::MSG*>(msg));
}
std::int32_t SetCursorPos(std::int32_t x, std::int32_t y) {
    return ::SetCursorPos(x, y);
}
std::int32_t PeekMessageW(MSG* msg, HWND window, std::uint32_t first, std::uint32_t last,
                          std::uint32_t remove) {
    return ::PeekMessageW(reinterpret_cast<::MSG*>(msg), to_hwnd(window), first, last, remove);
}
std::int32_t GetCursorPos(POINT* point) {
    return ::GetCursorPos(reinterpret_cast<::POINT*>(point));
}
HWND GetForegroundWindow() {
    return ::GetForegroundWindow();
}
std::uint32_t GetWindowThreadProcessId(HWND window, std::uint32_t* process_id) {
    return ::GetWindowThreadProcessId(to_hwnd(window), reinterpret_cast<DWORD*>(process_id));
}
std::int32_t IsWindow(HWND window) {
    return ::IsWindow(to_hwnd(window));
}
std::intptr_t GetWindowLongPtrW(HWND window, std::int32_t index) {
    return ::GetWindowLongPtrW(to_hwnd(window), index);
}
std::intptr_t SetWindowLongPtrW(HWND window, std::int32_t index, std::intptr_t value) {
    // Returns the previous value, so 0 can mean failure or a previous 0; clearing the last error
    // first and reading it afterwards tells them apart.
    return ::SetWindowLongPtrW(to_hwnd(window), index, value);
}
std::intptr_t CallWindowProcW(WNDPROC procedure, HWND window, std::uint32_t message,
                              std::uintptr_t wparam, std::intptr_t lparam) {
    // A procedure obtained from GetWindowLongPtrW may be a special handle instead of a code
    // address, so it has to be called through this function.
    return ::CallWindowProcW(reinterpret_cast<::WNDPROC>(procedure), to_hwnd(window), message,
                             wparam, lparam);
}
std::intptr_t DefWindowProcW(HWND window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam) {
    return ::DefWindowProcW(to_hwnd(window), message, wparam, lparam);
}
std::int32_t ScreenToClient(HWND window, POINT* point) {
    return ::ScreenToClient(to_hwnd(window), reinterpret_cast<::POINT*>(point));
}
std::int32_t GetClientRect(HWND window, RECT* rect) {
    return ::GetClientRect(to_hwnd(window), reinterpret_cast<::RECT*>(rect));
}
void SetLastError(std::uint32_t code) {
    ::SetLastError(code);
}
std::uint32_t GetLastError() {
    return ::GetLastError();
}

}  // namespace vornsim::os::user32
