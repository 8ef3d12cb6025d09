/*
 * Plays a game's side of input: it owns a window, drains its messages, polls keys, pads and the
 * cursor, and records what came back. Slot addresses are looked up once, in the constructor, but a
 * slot's content is loaded afresh for each pump, poll or handled message, so a function swapped
 * into it is picked up next time. Messages go from pump_messages through the dispatch function to
 * the static procedure, which finds the object in g_game and hands them to handle. The record saw_
 * is shared between threads under mutex_, which is not held while a function from a slot runs.
 */
#include "sim/game/game_input.h"

#include <atomic>
#include <stdexcept>

#include "sim/os/user32.h"
#include "sim/os/xinput.h"

namespace vornsim {
namespace {

namespace u = os::user32;

constexpr std::uint32_t WM_INPUT = 0x00FF;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr std::int32_t kWindowLeft = 160;
constexpr std::int32_t kWindowTop = 90;
constexpr std::int32_t kWindowWidth = 1600;
constexpr std::int32_t kWindowHeight = 900;

// The window procedure is a plain function, as on Windows; it finds the game through this.
std::atomic<GameInput*> g_game{nullptr};

// The function a slot holds now, read as the game's call through it would.
// Null for a function the image does not import: the game then does without it.
template <typename Fn>
Fn through(std::uint64_t slot) {
    if (slot == 0) return nullptr;
    // The atomic load reads the pointer whole, so a swap made atomically on another thread yields
    // either the old function or the new one.
    return reinterpret_cast<Fn>(
        std::atomic_ref<std::uintptr_t>(*reinterpret_cast<std::uintptr_t*>(slot)).load());
}

}  // namespace

// The initializers of calls_ follow the field order of CallSlots; all fields have the same type,
// so two swapped lines would still compile and call the wrong function. slots_ is declared before
// calls_ because imported() already searches it here.
GameInput::GameInput(const ImportSlots& slots)
    : slots_(slots),
      calls_{imported("USER32.dll!PeekMessageW"),      imported("USER32.dll!DispatchMessageW"),
             imported("USER32.dll!GetAsyncKeyState"),  imported("USER32.dll!GetKeyState"),
             imported("USER32.dll!GetKeyboardState"),  imported("USER32.dll!GetRawInputData"),
             imported("XINPUT1_4.dll!XInputGetState"), imported("USER32.dll!DefWindowProcW"),
             imported("USER32.dll!SetCursorPos"),      imported("USER32.dll!GetCursorPos")} {
    // Published before the window is created, so that its first messages find this object;
    // otherwise they would go to DefWindowProcW unrecorded.
    g_game.store(this);
    recreate_window();
}

GameInput::~GameInput() {
    // The window goes first, while g_game is still set, so messages that arrive during its
    // destruction are still handled and recorded.
    os::destroy_window(window_);
    g_game.store(nullptr);
}

void GameInput::recreate_window() {
    // window_ is null on the first call, which comes from the constructor.
    if (window_ != nullptr) os::destroy_window(window_);
    window_ =
        os::create_window(os::WindowDesign{os::own_process_id(), &GameInput::procedure, kWindowLeft,
                                         kWindowTop, kWindowWidth, kWindowHeight});
    os::set_foreground_window(window_);
}

// Tolerates a missing import: the 0 becomes a null function in through(), and the caller skips
// that call. slot() throws std::out_of_range instead.
std::uint64_t GameInput::imported(const std::string& name) const {
    const auto it = slots_.find(name);
    return it == slots_.end() ? 0 : it->second;
}

std::uint64_t GameInput::slot(const std::string& name) const {
    const auto it = slots_.find(name);
    if (it == slots_.end()) throw std::out_of_range("the game imports no " + name);
    return it->second;
}

std::uintptr_t GameInput::slot_content(const std::string& name) const {
    return std::atomic_ref<std::uintptr_t>(*reinterpret_cast<std::uintptr_t*>(slot(name))).load();
}

void GameInput::frame() {
    pump_messages();
    read_devices();
}

// Both functions are loaded once per pump, so a slot changed while the loop runs counts from the
// next pump. The null window filter takes messages for any window of the calling thread, so this
// belongs on the thread that created the window.
void GameInput::pump_messages() {
    const auto peek = through<decltype(&u::PeekMessageW)>(calls_.peek);
    const auto dispatch = through<decltype(&u::DispatchMessageW)>(calls_.dispatch);
    // Checked before the first peek: a message removed from the queue without a dispatch function
    // would be lost.
    if (peek == nullptr || dispatch == nullptr) return;
    u::MSG msg{};
    while (peek(&msg, nullptr, 0, 0, u::PM_REMOVE) != 0) dispatch(&msg);
}

void GameInput::read_devices() {
    const auto async_key = through<decltype(&u::GetAsyncKeyState)>(calls_.async_key);
    const auto key_state = through<decltype(&u::GetKeyState)>(calls_.key_state);
    const auto keyboard = through<decltype(&u::GetKeyboardState)>(calls_.keyboard);
    const auto pad = through<decltype(&os::xinput1_4::XInputGetState)>(calls_.pad);
    const auto cursor = through<decltype(&u::GetCursorPos)>(calls_.cursor_read);
    // Collected locally without the lock, since the functions in the slots may take their time or
    // send messages back into handle(), which locks mutex_.
    GameSaw reads;
    for (std::int32_t vk = 0; vk < 256; ++vk) {
        // The top bit of the 16-bit answer means the key is down now; the other bits are ignored.
        // 0x8001 gives true, 0x0001 gives false.
        if (async_key != nullptr)
            reads.async_down[vk] = (static_cast<std::uint16_t>(async_key(vk)) & 0x8000u) != 0;
        if (key_state != nullptr) reads.key_state[vk] = key_state(vk);
    }
    // A return of 0 means failure, so the buffer is cleared rather than recorded half filled.
    if (keyboard == nullptr || keyboard(reads.keyboard.data()) == 0) reads.keyboard.fill(0);
    // Without the import all four pads report not connected and their states stay zero.
    for (std::uint32_t i = 0; i < 4; ++i)
        reads.pad_result[i] =
            pad == nullptr ? os::kErrorDeviceNotConnected : pad(i, &reads.pads[i]);
    if (cursor != nullptr) cursor(&reads.cursor);
    std::lock_guard lock(mutex_);
    // Copied field by field: assigning the whole record would wipe the message, wheel and raw
    // input totals gathered since the last clear.
    saw_.cursor = reads.cursor;
    saw_.async_down = reads.async_down;
    saw_.key_state = reads.key_state;
    saw_.keyboard = reads.keyboard;
    saw_.pad_result = reads.pad_result;
    saw_.pads = reads.pads;
}

void GameInput::recenter_cursor() {
    const auto set_cursor = through<decltype(&u::SetCursorPos)>(calls_.cursor);
    if (set_cursor == nullptr) return;
    // The centre is 160 + 1600 / 2 = 960 and 90 + 900 / 2 = 540, taken from the creation constants
    // and not from the window's present position.
    const std::int32_t x = kWindowLeft + kWindowWidth / 2, y = kWindowTop + kWindowHeight / 2;
    set_cursor(x, y);
    // Asked of the system directly, not through a slot, so a SetCursorPos that reports success
    // without moving the cursor is still counted. A refusal goes unnoticed if the cursor already
    // stood at the centre.
    const u::POINT now = os::cursor();
    if (now.x != x || now.y != y) {
        std::lock_guard lock(mutex_);
        ++saw_.cursor_moves_refused;
    }
}

GameSaw GameInput::saw() const {
    std::lock_guard lock(mutex_);
    return saw_;
}

void GameInput::clear_saw() {
    std::lock_guard lock(mutex_);
    saw_ = GameSaw{};
}

std::intptr_t GameInput::procedure(os::HWND window, std::uint32_t message, std::uintptr_t wparam,
                                   std::intptr_t lparam) {
    GameInput* game = g_game.load();
    // With no game object there are no slots to call through, so the system's default answers.
    if (game == nullptr) return u::DefWindowProcW(window, message, wparam, lparam);
    return game->handle(window, message, wparam, lparam);
}

std::intptr_t GameInput::handle(os::HWND window, std::uint32_t message, std::uintptr_t wparam,
                                std::intptr_t lparam) {
    // Must stay outside the block below: read_raw_input() locks mutex_ itself, and a std::mutex
    // locked twice by one thread deadlocks.
    if (message == WM_INPUT) read_raw_input(lparam);
    {
        std::lock_guard lock(mutex_);
        ++saw_.messages[message];
        if (message >= WM_KEYDOWN && message <= WM_SYSKEYUP)
            saw_.key_messages.emplace_back(message, wparam);
        // The delta is the signed high word of wparam: 0xFF880000 gives 0xFF88, which adds -120.
        if (message == WM_MOUSEWHEEL)
            saw_.wheel += static_cast<std::int16_t>((wparam >> 16) & 0xFFFF);
    }
    // Called after the lock is released, because the default procedure can send further messages
    // that come back into handle() on this thread.
    const auto def = through<decltype(&u::DefWindowProcW)>(calls_.def);
    if (def == nullptr) return 0;
    return def(window, message, wparam, lparam);
}

// As games do: ask for the size first, then read the record.
void GameInput::read_raw_input(std::intptr_t handle) {
    const auto raw = through<decltype(&u::GetRawInputData)>(calls_.raw_input);
    if (raw == nullptr) return;
    void* record_handle = reinterpret_cast<void*>(handle);
    std::uint32_t size = 0;
    // With a null buffer the call only fills in the size and returns 0; any other answer is a
    // failure.
    if (raw(record_handle, u::RID_INPUT, nullptr, &size, sizeof(u::RAWINPUTHEADER)) != 0) return;
    u::RAWINPUT record{};
    // A record larger than the local buffer is dropped, not cut.
    if (size > sizeof(record)) return;
    const std::uint32_t got =
        raw(record_handle, u::RID_INPUT, &record, &size, sizeof(u::RAWINPUTHEADER));
    // 0xFFFFFFFF is the error return; fewer bytes than a header would leave dwType unreliable.
    if (got == 0xFFFFFFFF || got < sizeof(u::RAWINPUTHEADER)) return;
    std::lock_guard lock(mutex_);
    if (record.header.dwType == u::RIM_TYPEMOUSE) {
        saw_.raw_dx += record.data.mouse.lLastX;
        saw_.raw_dy += record.data.mouse.lLastY;
        saw_.raw_mouse_buttons |= record.data.mouse.usButtonFlags;
    } else if (record.header.dwType == u::RIM_TYPEKEYBOARD) {
        saw_.raw_keys.emplace_back(record.data.keyboard.VKey, record.data.keyboard.Flags);
    } else {
        ++saw_.raw_hid;
    }
}

}  // namespace vornsim
