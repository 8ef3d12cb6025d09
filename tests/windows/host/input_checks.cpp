// The input guard on a real Windows process: this program plays the game. It imports its input
// functions by name from user32 and XInput and calls them through its own import slots, and it
// has a real window (under Xvfb in CI) whose procedure counts the keys that reach it.

#include <windows.h>
#include <xinput.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "host_checks.h"
#include "running_plugin.h"

// mingw names the import slot of each imported function __imp_<name>: these are this program's
// own address-table entries, which the plugin rewrites.
extern "C" {
extern void* __imp_GetAsyncKeyState;
extern void* __imp_GetKeyboardState;
extern void* __imp_GetKeyState;
extern void* __imp_GetRawInputData;
extern void* __imp_XInputGetState;
extern void* __imp_DispatchMessageW;
extern void* __imp_DispatchMessageA;
extern void* __imp_SetCursorPos;
}

namespace host {
namespace {

const char* const kFullCoverage = "Rakoda host input guard import coverage=255";
const char* const kKeySaved = "Loftra preset key saved.";
constexpr std::size_t kStateFlags = 12;
constexpr std::uint32_t kInputHeld = 1u << 4;
constexpr std::size_t kPresetKeys = 368;    // key, then modifiers, per slot
constexpr std::size_t kPointerFlags = 392;  // bit 0 guard complete, bit 2 look mode
constexpr std::uint32_t kPointerGuardComplete = 1u << 0;
constexpr std::uint32_t kPointerLookMode = 1u << 2;

using Slots = std::array<void*, 8>;

Slots read_slots() {
    void** const slots[] = {&__imp_GetAsyncKeyState, &__imp_GetKeyboardState,
                            &__imp_GetKeyState,      &__imp_GetRawInputData,
                            &__imp_XInputGetState,   &__imp_DispatchMessageW,
                            &__imp_DispatchMessageA, &__imp_SetCursorPos};
    Slots contents{};
    for (std::size_t i = 0; i < contents.size(); ++i)
        contents[i] = *static_cast<void* volatile*>(slots[i]);
    return contents;
}

bool none_equal(const Slots& a, const Slots& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] == b[i]) return false;
    return true;
}

// What the game's window procedure received.
int f6_messages = 0;
int a_messages = 0;

LRESULT CALLBACK game_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
        message == WM_SYSKEYUP) {
        if (wparam == VK_F6) ++f6_messages;
        if (wparam == 'A') ++a_messages;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The game's message loop, through its own DispatchMessageW and DispatchMessageA slots.
void pump_messages() {
    MSG msg;
    bool wide = true;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (wide)
            DispatchMessageW(&msg);
        else
            DispatchMessageA(&msg);
        wide = !wide;
    }
}

class GameWindow {
  public:
    GameWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &game_procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"RakodaTestGame";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, wc.lpszClassName, L"Rakoda test game", WS_OVERLAPPEDWINDOW, 40,
                                  40, 800, 600, nullptr, nullptr, wc.hInstance, nullptr);
        if (window_ == nullptr) return;
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        SetFocus(window_);
        for (int i = 0; i < 50 && GetForegroundWindow() != window_; ++i) {
            pump_messages();
            Sleep(20);
        }
        pump_messages();
    }
    ~GameWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
        UnregisterClassW(L"RakodaTestGame", GetModuleHandleW(nullptr));
    }
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    HWND handle() const { return window_; }
    bool in_front() const { return window_ != nullptr && GetForegroundWindow() == window_; }
    std::uintptr_t procedure() const {
        return static_cast<std::uintptr_t>(GetWindowLongPtrW(window_, GWLP_WNDPROC));
    }

  private:
    HWND window_ = nullptr;
};

// The user's hands: real input through the system, to the window in front.
void key(WORD vk, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof(input));
}

// Pumps, then ticks: the plugin sees the foreground, polls the command file, samples the keys.
void frames(RunningPlugin& p, int count) {
    for (int i = 0; i < count; ++i) {
        pump_messages();
        p.run_ticks(1);
    }
    pump_messages();
}

std::uint32_t block_word(RunningPlugin& p, std::size_t offset) {
    const std::optional<BlockCopy> copy = p.menu.read();
    return copy ? copy->u32(offset) : 0xFFFFFFFFu;
}

bool logged(const RunningPlugin& p, std::int32_t level, const std::string& text) {
    for (const LogLine& line : p.table.log())
        if (line.first == level && line.second == text) return true;
    return false;
}

bool keyboard_all_up() {
    BYTE state[256];
    std::memset(state, 0xCC, sizeof(state));
    if (!GetKeyboardState(state)) return false;
    for (BYTE b : state)
        if (b != 0) return false;
    return true;
}

// Everything between start and shutdown; the caller checks what is left afterwards.
void play_with_the_menu(RunningPlugin& p, const GameWindow& window,
                        std::uintptr_t game_procedure_address) {
    CHECK(p.menu.load_script());
    // Hooked by the start-up publication: the window is this process's and in front.
    CHECK(window.procedure() != game_procedure_address);
    CHECK((block_word(p, kPointerFlags) & kPointerGuardComplete) != 0);

    // F6 never reaches the game's window, by message loop or sent straight to it; A does.
    f6_messages = a_messages = 0;
    key(VK_F6, true);
    key(VK_F6, false);
    key('A', true);
    key('A', false);
    frames(p, 2);
    SendMessageW(window.handle(), WM_SYSKEYDOWN, VK_F6, 0);
    SendMessageW(window.handle(), WM_KEYUP, VK_F6, 0);
    CHECK(f6_messages == 0);
    CHECK(a_messages == 2);

    // The menu opens: the game reads no key while the plugin's own reads see them.
    p.menu.send("ui_open");
    frames(p, 3);
    CHECK((block_word(p, kStateFlags) & kInputHeld) != 0);
    key(VK_CONTROL, true);
    key('A', true);
    frames(p, 2);
    CHECK(GetAsyncKeyState('A') == 0);
    CHECK(GetAsyncKeyState(VK_CONTROL) == 0);
    CHECK(GetKeyState('A') == 0);
    CHECK(keyboard_all_up());
    XINPUT_STATE pad{};
    const DWORD pad_result = XInputGetState(0, &pad);
    CHECK(pad_result == ERROR_DEVICE_NOT_CONNECTED ||
          (pad.Gamepad.wButtons == 0 && pad.Gamepad.sThumbLX == 0));
    CHECK(SetCursorPos(5, 5) == TRUE);  // refused without moving
    // Ctrl seen by the plugin: look mode in the snapshot.
    CHECK((block_word(p, kPointerFlags) & kPointerLookMode) != 0);
    // A key capture during the hold takes Ctrl+F2 through the plugin's own reads.
    p.menu.send("air_bind_1");
    frames(p, 3);
    key(VK_F2, true);
    frames(p, 2);
    CHECK(GetAsyncKeyState(VK_F2) == 0);
    const std::optional<BlockCopy> captured = p.menu.read();
    CHECK(captured && captured->status() == kKeySaved);
    CHECK(captured && captured->u32(kPresetKeys) == VK_F2 && captured->u32(kPresetKeys + 4) == 1);
    key(VK_F2, false);
    key('A', false);
    key(VK_CONTROL, false);
    // Esc held while the menu closes stays hidden from the game until it has been seen up.
    key(VK_ESCAPE, true);
    p.menu.send("ui_close");
    frames(p, 3);
    CHECK((block_word(p, kStateFlags) & kInputHeld) == 0);
    CHECK(GetAsyncKeyState(VK_ESCAPE) == 0);
    CHECK(GetAsyncKeyState(VK_ESCAPE) == 0);
    key(VK_ESCAPE, false);
    frames(p, 1);
    CHECK(GetAsyncKeyState(VK_ESCAPE) == 0);  // up, and seen so
    key(VK_ESCAPE, true);
    frames(p, 1);
    CHECK((GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0);
    key(VK_ESCAPE, false);

    // Closed and released: the game reads keys again.
    key('A', true);
    frames(p, 1);
    CHECK((GetAsyncKeyState('A') & 0x8000) != 0);
    key('A', false);
    frames(p, 1);
}

// An overlay that subclasses the game's window after the plugin, and is still there when the
// plugin goes: it hands every message on to the procedure it found, the plugin's.
WNDPROC overlay_previous = nullptr;

LRESULT CALLBACK overlay_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return CallWindowProcW(overlay_previous, window, message, wparam, lparam);
}

// The plugin cannot take its procedure out of the chain, so its code must stay: a message after
// the unload still runs through it to the game.
void check_overlay_outlives_plugin(const Shipment& shipment, const GameWindow& window,
                                   std::uintptr_t game_procedure_address) {
    RunningPlugin p(shipment, L"input game overlay");
    if (!CHECK(p.start() == 0)) return;
    CHECK(p.menu.load_script());
    frames(p, 2);
    const std::uintptr_t plugin_procedure = window.procedure();
    CHECK(plugin_procedure != game_procedure_address);
    overlay_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        window.handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&overlay_procedure)));
    CHECK(reinterpret_cast<std::uintptr_t>(overlay_previous) == plugin_procedure);
    p.shutdown();
    CHECK(!p.plugin.unload());  // pinned: the module stays
    f6_messages = a_messages = 0;
    SendMessageW(window.handle(), WM_KEYDOWN, 'A', 0);
    SendMessageW(window.handle(), WM_KEYDOWN, VK_F6, 0);
    CHECK(a_messages == 1);
    CHECK(f6_messages == 1);  // the guard is gone, F6 reaches the game again
    SetWindowLongPtrW(window.handle(), GWLP_WNDPROC,
                      static_cast<LONG_PTR>(game_procedure_address));
}

void check_input_guard(const Shipment& shipment) {
    GameWindow window;
    if (window.handle() == nullptr || !window.in_front()) {
        // tools/wine-tests.sh says when it gave us a display: then a missing window is a failure.
        if (GetEnvironmentVariableW(L"RAKODA_TEST_DISPLAY", nullptr, 0) != 0)
            CHECK(window.in_front());
        else
            rakoda::wintest::skip("the input guard on a real window", "no display");
        return;
    }
    const Slots originals = read_slots();
    const std::uintptr_t game_procedure_address = window.procedure();
    CHECK(game_procedure_address == reinterpret_cast<std::uintptr_t>(&game_procedure));

    for (int start = 0; start < 2; ++start) {  // a second start works as the first
        RunningPlugin p(shipment, start == 0 ? L"input game" : L"input game again");
        if (!CHECK(p.start() == 0)) return;
        CHECK(logged(p, 2, kFullCoverage));
        CHECK(none_equal(read_slots(), originals));
        play_with_the_menu(p, window, game_procedure_address);
        p.shutdown();
        // Every slot and the window procedure are the game's own again, and the DLL goes.
        CHECK(read_slots() == originals);
        CHECK(window.procedure() == game_procedure_address);
        CHECK(p.plugin.unload());
        f6_messages = 0;
        key(VK_F6, true);
        key(VK_F6, false);
        pump_messages();
        CHECK(f6_messages == 2);
    }
    check_overlay_outlives_plugin(shipment, window, game_procedure_address);
}

}  // namespace

HOST_CHECKS("input guard on a real window", check_input_guard);

}  // namespace host
