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

DWORD protection_of(const void* address) {
    MEMORY_BASIC_INFORMATION info{};
    return VirtualQuery(address, &info, sizeof(info)) != 0 ? info.Protect : 0;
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

// A game's window of the Unicode kind, or of the ANSI kind (as many games register theirs):
// asked for the other kind's procedure, the system hands out a handle that only
// CallWindowProc may call.
class GameWindow {
  public:
    explicit GameWindow(bool ansi = false) : ansi_(ansi) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        if (ansi_) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &game_procedure;
            wc.hInstance = instance;
            wc.lpszClassName = "RakodaTestGameA";
            RegisterClassA(&wc);
            window_ = CreateWindowExA(0, wc.lpszClassName, "Rakoda test game", WS_OVERLAPPEDWINDOW,
                                      40, 40, 800, 600, nullptr, nullptr, instance, nullptr);
        } else {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &game_procedure;
            wc.hInstance = instance;
            wc.lpszClassName = L"RakodaTestGame";
            RegisterClassW(&wc);
            window_ = CreateWindowExW(0, wc.lpszClassName, L"Rakoda test game", WS_OVERLAPPEDWINDOW,
                                      40, 40, 800, 600, nullptr, nullptr, instance, nullptr);
        }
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
        if (ansi_)
            UnregisterClassA("RakodaTestGameA", GetModuleHandleW(nullptr));
        else
            UnregisterClassW(L"RakodaTestGame", GetModuleHandleW(nullptr));
    }
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    HWND handle() const { return window_; }
    bool in_front() const { return window_ != nullptr && GetForegroundWindow() == window_; }
    // Seen as the window's own kind sees it: the procedure itself.
    std::uintptr_t procedure() const {
        return static_cast<std::uintptr_t>(ansi_ ? GetWindowLongPtrA(window_, GWLP_WNDPROC)
                                                 : GetWindowLongPtrW(window_, GWLP_WNDPROC));
    }

  private:
    bool ansi_;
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

// False (and said so) when there is no window in front to play with.
bool playable(const GameWindow& window) {
    if (window.handle() != nullptr && window.in_front()) return true;
    // tools/wine-tests.sh says when it gave us a display: then a missing window is a failure.
    if (GetEnvironmentVariableW(L"RAKODA_TEST_DISPLAY", nullptr, 0) != 0)
        CHECK(window.in_front());
    else
        rakoda::wintest::skip("the input guard on a real window", "no display");
    return false;
}

DWORD WINAPI tick_once(void* plugin) {
    static_cast<RunningPlugin*>(plugin)->run_ticks(1);
    return 0;
}

// As a game whose loop runs on a thread other than its window's: each tick on a thread of its
// own, with no message queue, while this thread pumps the window's messages.
void frames_off_thread(RunningPlugin& p, int count) {
    for (int i = 0; i < count; ++i) {
        pump_messages();
        const HANDLE thread = CreateThread(nullptr, 0, &tick_once, &p, 0, nullptr);
        if (!CHECK(thread != nullptr)) return;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    pump_messages();
}

// A window of the ANSI kind, ticked from other threads: the plugin finds the window in front,
// hands the game's messages on through the handle it was given, reads the keys the user holds,
// and puts the handle back.
void check_ansi_window(const Shipment& shipment) {
    GameWindow window(true);
    if (!playable(window)) return;
    const std::uintptr_t game_procedure_address = window.procedure();
    CHECK(game_procedure_address == reinterpret_cast<std::uintptr_t>(&game_procedure));
    RunningPlugin p(shipment, L"input game ansi");
    if (!CHECK(p.start() == 0)) return;
    CHECK(p.menu.load_script());
    frames_off_thread(p, 2);
    CHECK(window.procedure() != game_procedure_address);
    f6_messages = a_messages = 0;
    key(VK_F6, true);
    key(VK_F6, false);
    key('A', true);
    key('A', false);
    frames_off_thread(p, 2);
    CHECK(f6_messages == 0);
    CHECK(a_messages == 2);
    p.menu.send("ui_open");
    frames_off_thread(p, 3);
    p.menu.send("air_bind_1");
    frames_off_thread(p, 3);
    key(VK_F2, true);
    frames_off_thread(p, 2);
    key(VK_F2, false);
    const std::optional<BlockCopy> captured = p.menu.read();
    CHECK(captured && captured->status() == kKeySaved);
    CHECK(captured && captured->u32(kPresetKeys) == VK_F2 && captured->u32(kPresetKeys + 4) == 0);
    p.menu.send("ui_close");
    frames_off_thread(p, 3);
    p.shutdown();
    CHECK(window.procedure() == game_procedure_address);
    CHECK(p.plugin.unload());
}

void check_input_guard(const Shipment& shipment) {
    GameWindow window;
    if (!playable(window)) return;
    const Slots originals = read_slots();
    // As where a game's linker put its import table in with its code: the page the plugin makes
    // writable for a moment must get exactly this back, or the code on it stops running.
    DWORD table_protection = 0;
    CHECK(VirtualProtect(&__imp_GetAsyncKeyState, sizeof(void*), PAGE_EXECUTE_READ,
                         &table_protection));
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
        CHECK(protection_of(&__imp_GetAsyncKeyState) == PAGE_EXECUTE_READ);
        CHECK(window.procedure() == game_procedure_address);
        CHECK(p.plugin.unload());
        f6_messages = 0;
        key(VK_F6, true);
        key(VK_F6, false);
        pump_messages();
        CHECK(f6_messages == 2);
    }
    check_overlay_outlives_plugin(shipment, window, game_procedure_address);
    DWORD ignored = 0;
    VirtualProtect(&__imp_GetAsyncKeyState, sizeof(void*), table_protection, &ignored);
}

void check_input_guards(const Shipment& shipment) {
    check_input_guard(shipment);
    check_ansi_window(shipment);
}

}  // namespace

HOST_CHECKS("input guard on a real window", check_input_guards);

}  // namespace host
