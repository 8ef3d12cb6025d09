#include "sim/os/desktop.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "sim/os/pads.h"
#include "sim/os/win32/other_program.h"
#include "sim/os/win32/system_user32.h"

namespace vornsim::os {
namespace {

constexpr std::int32_t kLeftButton = 1;

template <typename Fn>
Fn system_function(const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

void send(INPUT input) {
    if (SendInput(1, &input, sizeof(input)) != 1)
        throw std::runtime_error("SendInput failed: " + std::to_string(GetLastError()));
}

void send_key(std::int32_t vk, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(vk);
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    send(input);
}

void send_mouse(DWORD flags, DWORD data) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    send(input);
}

// Absolute coordinates run from 0 to 65536 across the screen: the smallest that lands on the
// pixel.
void send_mouse_to(std::int32_t x, std::int32_t y) {
    const auto scaled = [](std::int32_t v, int pixels) {
        return static_cast<LONG>((static_cast<std::int64_t>(v) * 65536 + pixels - 1) / pixels);
    };
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = scaled(x, GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = scaled(y, GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    send(input);
}

// Messages the system has for this thread's windows go to their procedures now, as the
// message loop of the window's thread would.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) win32::system_user32().DispatchMessageW(&msg);
}

// The stand-in desktop gives raw input to the foreground process's windows; the system gives it
// to the windows that asked for it, so each of this program's windows asks for the mouse's and
// the keyboard's.
void register_raw_input(::HWND window) {
    RAWINPUTDEVICE devices[2]{};
    devices[0] = {0x01, 0x02, 0, window};
    devices[1] = {0x01, 0x06, 0, window};
    if (!RegisterRawInputDevices(devices, 2, sizeof(RAWINPUTDEVICE)))
        throw std::runtime_error("RegisterRawInputDevices failed: " + std::to_string(GetLastError()));
}

[[noreturn]] void not_on_a_real_desktop(const char* what) {
    throw std::logic_error(std::string(what) + " is not possible on the real desktop");
}

std::atomic<int> g_window_classes{0};

}  // namespace

namespace win32 {
const SystemUser32& system_user32() {
    static const SystemUser32 functions{
        system_function<SHORT(WINAPI*)(int)>("GetAsyncKeyState"),
        system_function<BOOL(WINAPI*)(int, int)>("SetCursorPos"),
        system_function<LRESULT(WINAPI*)(const MSG*)>("DispatchMessageW")};
    return functions;
}
}  // namespace win32

// A borderless window whose client area lies where the design says, with the design's procedure
// as its class's. Another program's window (a design with another process id) is that program's
// own, with its own procedure, shown where it does not cover the game's.
HWND create_window(const WindowDesign& design) {
    if (design.process_id != own_process_id()) return win32::start_other_program();
    const std::wstring name = L"VornSimWindow" + std::to_wstring(++g_window_classes);
    WNDCLASSW wc{};
    wc.lpfnWndProc = reinterpret_cast<WNDPROC>(design.procedure);
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name.c_str();
    if (RegisterClassW(&wc) == 0) throw std::runtime_error("RegisterClassW failed");
    HWND window = CreateWindowExW(0, name.c_str(), L"vorn-sim game", WS_POPUP | WS_VISIBLE,
                                  design.left, design.top, design.width, design.height, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    if (window == nullptr)
        throw std::runtime_error("CreateWindowExW failed: error " + std::to_string(GetLastError()));
    register_raw_input(static_cast<::HWND>(window));
    return window;
}

void destroy_window(HWND window) {
    if (window == nullptr) return;
    if (win32::end_other_program(static_cast<::HWND>(window))) {
        pump();
        return;
    }
    DestroyWindow(static_cast<::HWND>(window));
    pump();
}

// Waits for the system to bring the window in front, dispatching what it sends meanwhile.
void set_foreground_window(HWND window) {
    if (window == nullptr) not_on_a_real_desktop("a desktop with no window in front");
    const auto hwnd = static_cast<::HWND>(window);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    for (int i = 0; i < 100 && GetForegroundWindow() != hwnd; ++i) {
        pump();
        Sleep(10);
    }
    pump();
    if (GetForegroundWindow() != hwnd) throw std::runtime_error("the window did not come to the front");
}

std::uint32_t own_process_id() {
    return GetCurrentProcessId();
}

std::uint32_t other_process_id() {
    return own_process_id() + 4;
}

void press_key(std::int32_t vk) {
    send_key(vk, true);
}
void release_key(std::int32_t vk) {
    send_key(vk, false);
}
bool key_down(std::int32_t vk) {
    return (win32::system_user32().GetAsyncKeyState(vk) & 0x8000) != 0;
}

void press_button(std::int32_t vk) {
    send_mouse(vk == kLeftButton ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN, 0);
}
void release_button(std::int32_t vk) {
    send_mouse(vk == kLeftButton ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP, 0);
}

// As the mouse moves it: the system reports the motion as raw input, and the cursor goes there.
void move_cursor(std::int32_t x, std::int32_t y) {
    send_mouse_to(x, y);
    ::POINT now{};
    GetCursorPos(&now);
    if (now.x != x || now.y != y)
        throw std::runtime_error("the cursor went to " + std::to_string(now.x) + "," +
                                 std::to_string(now.y) + ", not " + std::to_string(x) + "," +
                                 std::to_string(y));
}

user32::POINT cursor() {
    ::POINT p{};
    GetCursorPos(&p);
    return {p.x, p.y};
}

void turn_wheel(std::int16_t delta, bool horizontal) {
    send_mouse(horizontal ? MOUSEEVENTF_HWHEEL : MOUSEEVENTF_WHEEL,
               static_cast<DWORD>(static_cast<std::int32_t>(delta)));
}

void* post_raw_input(const user32::RAWINPUT&) {
    not_on_a_real_desktop("a made-up raw-input record");
}
void refuse_window_procedure_change(HWND, bool) {
    not_on_a_real_desktop("refusing a procedure change");
}
void fail_cursor_queries(bool) {
    not_on_a_real_desktop("failing cursor queries");
}
std::size_t program_cursor_moves() {
    not_on_a_real_desktop("counting the game's cursor moves");
}

// Wine moves the X pointer only while it lies over one of this program's windows (the cursor
// would seem to move, and jump back when the game's window appears): a window over the whole
// screen is put under it for the move.
void cursor_to_origin() {
    HWND cover = CreateWindowExW(0, L"STATIC", L"vorn-sim cover", WS_POPUP | WS_VISIBLE, 0, 0,
                                 GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (cover == nullptr)
        throw std::runtime_error("CreateWindowExW failed: error " + std::to_string(GetLastError()));
    set_foreground_window(cover);
    move_cursor(0, 0);
    destroy_window(cover);
}

// The windows go with their owners; what the player holds is let go; the cursor goes to the
// screen's origin, where the stand-in desktop starts it.
void reset_desktop() {
    for (std::int32_t vk : {kLeftButton, 2})
        if (key_down(vk)) release_button(vk);
    win32::end_other_programs();
    cursor_to_origin();
    detail::reset_pads();
}

}  // namespace vornsim::os
