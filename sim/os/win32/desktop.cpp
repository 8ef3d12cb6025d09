#include "sim/os/desktop.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>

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

// Messages the system has for this thread's windows go to their procedures now, as the
// message loop of the window's thread would.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) win32::system_user32().DispatchMessageW(&msg);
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
// as its class's.
HWND create_window(const WindowDesign& design) {
    if (design.process_id != own_process_id()) not_on_a_real_desktop("another program's window");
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
    return window;
}

void destroy_window(HWND window) {
    if (window == nullptr) return;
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

void move_cursor(std::int32_t x, std::int32_t y) {
    if (!win32::system_user32().SetCursorPos(x, y)) throw std::runtime_error("SetCursorPos failed");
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

// No pads are attached to this desktop.
void set_pad(std::uint32_t, const PadInput&) {
    not_on_a_real_desktop("a simulated pad");
}
PadInput pad(std::uint32_t) {
    return PadInput{false};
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

// The windows go with their owners; what the player holds is let go.
void reset_desktop() {
    for (std::int32_t vk : {kLeftButton, 2})
        if (key_down(vk)) release_button(vk);
    pump();
}

}  // namespace vornsim::os
