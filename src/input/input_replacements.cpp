/*
 * Stands between the game and eight user32 and XInput functions, so that the game reads no input
 * while the menu holds it. The guard's Patcher looks up an import in hooked_imports(), stores the
 * real address through saved_function() and then points the game's slot at the replacement. Most
 * replacements call the real function first and edit what it returned, while message dispatch and
 * cursor moves are judged before forwarding. After the hold ends, the release masks in
 * menu_input_state() keep keys and buttons that are still down hidden until they are seen up.
 */
#include "input/input_replacements.h"

#include <cstring>

#include "input/menu_input_block.h"
#include "input/window_hook.h"

namespace rakoda {
namespace {

using KeyStateFn = std::int16_t (*)(std::int32_t);
using KeyboardStateFn = std::int32_t (*)(std::uint8_t*);
using RawInputDataFn = std::uint32_t (*)(void*, std::uint32_t, void*, std::uint32_t*,
                                         std::uint32_t);
using PadStateFn = std::uint32_t (*)(std::uint32_t, void*);
using DispatchFn = std::intptr_t (*)(const void*);
using CursorPosFn = std::int32_t (*)(std::int32_t, std::int32_t);

// The values index both g_saved and the hooked_imports() table, so the two orders must match. They
// are also the coverage bits: kCompleteCoverage 0x19 is bits 0, 3 and 4, the async key, raw input
// and pad entries here.
enum Import : std::size_t {
    kGetAsyncKeyState,
    kGetKeyboardState,
    kGetKeyState,
    kGetRawInputData,
    kXInputGetState,
    kDispatchMessageW,
    kDispatchMessageA,
    kSetCursorPos,
};
static_assert(kXInputGetState == kXInputGetStateImport);

// Constant-initialized, so a replacement can read it at any point of start-up; 0 means that no
// real function is known.
constinit std::atomic<std::uintptr_t> g_saved[kHookedImportCount]{};

// The acquire load pairs with the release store in Patcher::patch. An entry of 0 comes back as a
// null pointer, which callers must check.
template <typename Fn>
Fn saved(Import j) {
    return reinterpret_cast<Fn>(g_saved[j].load(std::memory_order_acquire));
}

template <typename Fn>
std::uintptr_t address_of(Fn fn) {
    return reinterpret_cast<std::uintptr_t>(fn);
}

// Keys hidden from the game after the menu closed, and their bits in release_keys.
struct ReleaseKey {
    std::int32_t vk;
    std::uint32_t bit;
};
constexpr ReleaseKey kReleaseKeys[] = {
    {0x1B, 1u << 0}, {0x0D, 1u << 1}, {0x75, 1u << 2}, {0x01, 1u << 3}, {0x02, 1u << 4}};

constexpr std::uint32_t kRidInput = 0x10000003;
constexpr std::uint32_t kRawFailed = 0xFFFFFFFF;
// A record is a 24-byte header plus its body: 24 more bytes for a mouse make 48, 16 more for a
// keyboard make 40.
constexpr std::uint32_t kRawHeaderSize = 24;
constexpr std::uint32_t kRawMouseSize = 48;
constexpr std::uint32_t kRawKeyboardSize = 40;
constexpr std::uint32_t kRimTypeMouse = 0;
constexpr std::uint32_t kRimTypeKeyboard = 1;
constexpr std::uint16_t kRiKeyBreak = 1;
constexpr std::uint32_t kDeviceNotConnected = 1167;

// Offsets of the 64-bit records the replacements rewrite.
constexpr std::size_t kMouseButtonsOffset = 28;  // usButtonFlags, usButtonData, ulRawButtons
constexpr std::size_t kMouseLastXOffset = 36;
constexpr std::size_t kMouseLastYOffset = 40;
constexpr std::size_t kKeyboardOffset = 24;
constexpr std::size_t kKeyboardFlagsOffset = 26;
constexpr std::size_t kPadButtonsOffset = 4;  // wButtons, triggers, sticks: to the end
constexpr std::size_t kPadRightStickOffset = 12;
constexpr std::size_t kPadStateSize = 16;
constexpr unsigned char kTriggerThreshold = 30;  // XINPUT_GAMEPAD_TRIGGER_THRESHOLD
constexpr std::size_t kMessageNumberOffset = 8;
constexpr std::size_t kMessageWparamOffset = 16;

// Edits the record in place and leaves its length alone. The caller must have checked that the
// header is there, since the type is read before any length test. Records of other types pass
// unchanged.
void neutralize_raw_input(unsigned char* record, std::uint32_t length) {
    std::uint32_t type = 0;
    std::memcpy(&type, record, sizeof(type));
    if (type == kRimTypeMouse && length >= kRawMouseSize) {
        if (!menu_input_state().look_mode.load()) {
            std::memset(record + kMouseLastXOffset, 0, 4);
            std::memset(record + kMouseLastYOffset, 0, 4);
        }
        // Bytes 28 to 35 hold the button flags, the wheel data and the raw buttons; clearing stops
        // just before the X movement at 36, which look mode keeps.
        std::memset(record + kMouseButtonsOffset, 0, 8);
    } else if (type == kRimTypeKeyboard && length >= kRawKeyboardSize) {
        std::memset(record + kKeyboardOffset, 0, 16);
        // Zeroed flags would mean a key press, so the break bit is set to turn the blanked record
        // into a release.
        std::memcpy(record + kKeyboardFlagsOffset, &kRiKeyBreak, sizeof(kRiKeyBreak));
    }
}

void neutralize_pad(unsigned char* state) {
    unsigned char right_stick[4];
    // Saved first because the memset below clears bytes 4 to 15, right stick included; look mode
    // puts it back.
    std::memcpy(right_stick, state + kPadRightStickOffset, sizeof(right_stick));
    std::memset(state + kPadButtonsOffset, 0, kPadStateSize - kPadButtonsOffset);
    if (menu_input_state().look_mode.load())
        std::memcpy(state + kPadRightStickOffset, right_stick, sizeof(right_stick));
    std::uint32_t packet = 0;
    std::memcpy(&packet, state, sizeof(packet));
    // A game may skip a state whose packet number has not changed. Flipping the top bit makes
    // packet 5 read 0x80000005, so the blanked state differs from the real one even if the pad is
    // at rest.
    packet ^= 0x80000000u;
    std::memcpy(state, &packet, sizeof(packet));
}

// Buttons seen up leave the pad's release mask; those still down stay hidden. A trigger counts
// as a button, down past XInput's threshold (bits 16 and 17 of the mask).
void hide_released_pad_buttons(std::uint32_t index, unsigned char* state) {
    std::uint16_t buttons = 0;
    std::memcpy(&buttons, state + kPadButtonsOffset, sizeof(buttons));
    unsigned char* const triggers = state + kPadButtonsOffset + sizeof(buttons);
    std::uint32_t held = buttons;
    if (triggers[0] > kTriggerThreshold) held |= kLeftTriggerBit;
    if (triggers[1] > kTriggerThreshold) held |= kRightTriggerBit;
    std::atomic<std::uint32_t>& mask = menu_input_state().pad_release_buttons[index];
    std::uint32_t old = mask.load();
    // A failed exchange reloads old, so the mask is recomputed from the current value. Bits can
    // only be cleared here: with mask 0x3000 and 0x1000 held, the mask becomes 0x1000, and a new
    // press of 0x2000 reaches the game.
    while (!mask.compare_exchange_weak(old, old & held)) {
    }
    const std::uint32_t hidden = old & held;
    if (hidden == 0) return;
    buttons = static_cast<std::uint16_t>(buttons & ~hidden);
    std::memcpy(state + kPadButtonsOffset, &buttons, sizeof(buttons));
    if (hidden & kLeftTriggerBit) triggers[0] = 0;
    if (hidden & kRightTriggerBit) triggers[1] = 0;
    std::uint32_t packet = 0;
    std::memcpy(&packet, state, sizeof(packet));
    // A different bit from the one in neutralize_pad, so the blanked, partly hidden and real views
    // of one packet carry different numbers.
    packet ^= 0x40000000u;
    std::memcpy(state, &packet, sizeof(packet));
}

std::intptr_t dispatch(Import j, const void* message) {
    if (message != nullptr) {
        const auto* bytes = static_cast<const unsigned char*>(message);
        std::uint32_t number = 0;
        std::uintptr_t wparam = 0;
        std::memcpy(&number, bytes + kMessageNumberOffset, sizeof(number));
        std::memcpy(&wparam, bytes + kMessageWparamOffset, sizeof(wparam));
        // A filtered message is dropped: the real dispatch is not called, and the game gets 0 as
        // the result.
        if (filter_window_message(number, wparam)) return 0;
    }
    const DispatchFn original = saved<DispatchFn>(j);
    return original == nullptr ? 0 : original(message);
}

std::int16_t filtered_key_state(Import j, std::int32_t vk) {
    const KeyStateFn original = saved<KeyStateFn>(j);
    const std::int16_t result = original == nullptr ? 0 : original(vk);
    return static_cast<std::int16_t>(filter_key_state(vk, static_cast<std::uint16_t>(result)));
}

}  // namespace

const std::array<HookedImport, kHookedImportCount>& hooked_imports() {
    static const std::array<HookedImport, kHookedImportCount> table = {{
        {"GetAsyncKeyState", ImportModule::user32, address_of(&replacement_get_async_key_state)},
        {"GetKeyboardState", ImportModule::user32, address_of(&replacement_get_keyboard_state)},
        {"GetKeyState", ImportModule::user32, address_of(&replacement_get_key_state)},
        {"GetRawInputData", ImportModule::user32, address_of(&replacement_get_raw_input_data)},
        {"XInputGetState", ImportModule::xinput, address_of(&replacement_xinput_get_state)},
        {"DispatchMessageW", ImportModule::user32, address_of(&replacement_dispatch_message_w)},
        {"DispatchMessageA", ImportModule::user32, address_of(&replacement_dispatch_message_a)},
        {"SetCursorPos", ImportModule::user32, address_of(&replacement_set_cursor_pos)},
    }};
    return table;
}

// The index is not checked; it must be below kHookedImportCount.
std::atomic<std::uintptr_t>& saved_function(std::size_t j) {
    return g_saved[j];
}

// Afterwards the replacements have nothing to forward to and give their fallbacks, such as key up
// or pad not connected. remove_input_guard does not call this, so a replacement still reached
// after removal can forward.
void clear_saved_functions() {
    for (auto& saved : g_saved) saved.store(0);
}

// Bit 0x8000 means down. With Escape's release bit set, 0x8000 is answered with 0; the first
// reading without that bit clears the release bit, and the next press passes through.
std::uint16_t filter_key_state(std::int32_t vk, std::uint16_t state) {
    if (vk >= 256) return state;
    if (input_held_now()) return 0;
    for (const ReleaseKey& key : kReleaseKeys) {
        if (key.vk != vk) continue;
        std::atomic<std::uint32_t>& release = menu_input_state().release_keys;
        if ((release.load() & key.bit) == 0) return state;
        if ((state & 0x8000u) != 0) return 0;
        release.fetch_and(~key.bit);
        return state;
    }
    return state;
}

std::int16_t replacement_get_async_key_state(std::int32_t vk) noexcept {
    return filtered_key_state(kGetAsyncKeyState, vk);
}

std::int16_t replacement_get_key_state(std::int32_t vk) noexcept {
    return filtered_key_state(kGetKeyState, vk);
}

std::int32_t replacement_get_keyboard_state(std::uint8_t* buffer) noexcept {
    const KeyboardStateFn original = saved<KeyboardStateFn>(kGetKeyboardState);
    if (original == nullptr) return 0;
    const std::int32_t result = original(buffer);
    if (result == 0 || buffer == nullptr) return result;
    if (input_held_now()) {
        std::memset(buffer, 0, 256);
        return result;
    }
    for (const ReleaseKey& key : kReleaseKeys) {
        // Keyboard-state bytes carry the down bit as 0x80, so the shift moves it to 0x8000, where
        // filter_key_state expects it: 0x81 becomes 0x8100.
        const auto state = static_cast<std::uint16_t>(buffer[key.vk] << 8);
        if (filter_key_state(key.vk, state) == 0) buffer[key.vk] = 0;
    }
    return result;
}

std::uint32_t replacement_get_raw_input_data(void* raw_input, std::uint32_t command, void* data,
                                             std::uint32_t* size,
                                             std::uint32_t header_size) noexcept {
    const RawInputDataFn original = saved<RawInputDataFn>(kGetRawInputData);
    const std::uint32_t result =
        original == nullptr ? kRawFailed : original(raw_input, command, data, size, header_size);
    // The failure value is itself larger than the header size, so it needs its own test. A null
    // data pointer is a size query with nothing to edit.
    if (command == kRidInput && data != nullptr && result >= kRawHeaderSize &&
        result != kRawFailed && input_held_now())
        neutralize_raw_input(static_cast<unsigned char*>(data), result);
    return result;
}

// Applies no filter, so the caller gets the real pad state even while input is held.
std::uint32_t call_saved_xinput_get_state(std::uint32_t user_index, void* state) noexcept {
    const PadStateFn original = saved<PadStateFn>(kXInputGetState);
    return original == nullptr ? kDeviceNotConnected : original(user_index, state);
}

std::uint32_t replacement_xinput_get_state(std::uint32_t user_index, void* state) noexcept {
    const std::uint32_t result = call_saved_xinput_get_state(user_index, state);
    // The index limit protects pad_release_buttons, which has an entry for each of XInput's four
    // users.
    if (result != 0 || state == nullptr || user_index >= 4) return result;
    auto* bytes = static_cast<unsigned char*>(state);
    if (input_held_now())
        neutralize_pad(bytes);
    else
        hide_released_pad_buttons(user_index, bytes);
    return result;
}

std::intptr_t replacement_dispatch_message_w(const void* message) noexcept {
    return dispatch(kDispatchMessageW, message);
}

std::intptr_t replacement_dispatch_message_a(const void* message) noexcept {
    return dispatch(kDispatchMessageA, message);
}

std::int32_t replacement_set_cursor_pos(std::int32_t x, std::int32_t y) noexcept {
    // Reports success without moving the cursor, so the game cannot pull the pointer away from the
    // menu; in look mode the call goes through.
    if (input_held_now() && !menu_input_state().look_mode.load()) return 1;
    const CursorPosFn original = saved<CursorPosFn>(kSetCursorPos);
    return original == nullptr ? 0 : original(x, y);
}

}  // namespace rakoda
