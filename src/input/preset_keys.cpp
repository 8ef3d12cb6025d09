#include "input/preset_keys.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>

#include "host/plugin_state.h"
#include "input/menu_input_block.h"
#include "input/pad_reading.h"
#include "input/preset_pads.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/window.h"

namespace rakoda {
namespace {

constexpr std::int32_t kFirstKey = 8;
constexpr std::int32_t kLastKey = 254;
constexpr std::int32_t kVkShift = 16;
constexpr std::int32_t kVkControl = 17;
constexpr std::int32_t kVkAlt = 18;
constexpr std::int32_t kVkEscape = 27;

constexpr const char* kCaptureCancelled = "Binding capture cancelled.";
constexpr const char* kKeySaved = "Loftra preset key saved.";
constexpr const char* kPressKey = "Press a preset key (Ctrl/Shift/Alt allowed); Esc cancels.";
constexpr const char* kKeyCleared = "Preset key cleared.";

using KeyState = std::array<std::uint8_t, 256>;

bool game_in_foreground() {
    const platform::WindowHandle window = platform::foreground_window();
    std::uint32_t process = 0;
    return window != nullptr && platform::window_process(window, process) &&
           process == platform::process_id();
}

std::uint8_t key_down(std::int32_t v) {
    return (static_cast<std::uint16_t>(platform::async_key_state(v)) & 0x8000u) != 0 ? 1 : 0;
}

bool is_bound(std::span<const PresetBinding> bindings, std::int32_t v) {
    for (const PresetBinding& b : bindings)
        if (b.key == v) return true;
    return false;
}

// A capture may take any key, so it reads them all.
void read_every_key(KeyState& now) {
    for (std::int32_t v = kFirstKey; v <= kLastKey; ++v) now[v] = key_down(v);
}

// Without a capture only the bound keys and the modifiers can matter; with nothing bound, no
// key is read. Each read takes the key's "pressed since the last call" bit from the game too.
void read_bound_keys(const PresetBindings& bindings, KeyState& now) {
    bool any = false;
    for (std::size_t slot = 0; slot < bindings.size(); ++slot) {
        const std::int32_t v = bindings[slot].key;
        if (v == 0) continue;
        any = true;
        // A key bound twice, with other modifiers, is read once.
        if (!is_bound(std::span(bindings).first(slot), v)) now[v] = key_down(v);
    }
    if (!any) return;
    for (const std::int32_t v : {kVkControl, kVkShift, kVkAlt}) now[v] = key_down(v);
}

bool is_modifier(std::int32_t v) {
    return (v >= kVkShift && v <= kVkAlt) || (v >= 160 && v <= 165);
}

// A key the last poll did not read counts as held, not newly pressed: a key already down when
// a capture is armed is not taken. Only a capture meets such keys; the bound ones are read at
// every poll.
bool pressed(const PluginState& state, const KeyState& now, std::int32_t v) {
    return now[v] != 0 && state.previous_key_state[v] == 0 &&
           (state.previous_key_state_complete || is_bound(state.preset_bindings, v));
}

// The copy becomes current only once it is valid and written.
void store_bindings(PluginState& state, const PresetBindings& bindings) {
    if (state.loftra_directory)
        save_preset_bindings(*state.loftra_directory, bindings);
    else
        validate_preset_bindings(bindings);
    state.preset_bindings = bindings;
}

void capture(PluginState& state, const KeyState& now, std::int32_t held) {
    if (pressed(state, now, kVkEscape)) {
        state.capture_slot = -1;
        state.status_text = kCaptureCancelled;
        return;
    }
    for (std::int32_t v = kFirstKey; v <= kLastKey; ++v) {
        if (is_modifier(v) || !pressed(state, now, v)) continue;
        PresetBindings copy = state.preset_bindings;
        copy[static_cast<std::size_t>(state.capture_slot)] = PresetBinding{v, held};
        // F6 and a duplicate are refused.
        complete_capture(state, kKeySaved, [&] { store_bindings(state, copy); });
        return;
    }
}

// True when a bound key went down: at most one preset per poll, keys and chords together.
bool fire(PluginState& state, const KeyState& now, std::int32_t held) {
    for (std::size_t slot = 0; slot < state.preset_bindings.size(); ++slot) {
        const PresetBinding& b = state.preset_bindings[slot];
        if (b.key == 0 || !pressed(state, now, b.key) || b.modifiers != held) continue;
        queue_preset_apply(state, slot);
        return true;
    }
    return false;
}

// "prefix" followed by one slot digit; the slot index, or -1.
int slot_of(const std::string& command, std::string_view prefix) {
    if (command.size() != prefix.size() + 1 || command.compare(0, prefix.size(), prefix) != 0)
        return -1;
    const char digit = command.back();
    return digit >= '1' && digit <= '3' ? digit - '1' : -1;
}

}  // namespace

void complete_capture(PluginState& state, const char* saved_status,
                      const std::function<void()>& store) {
    try {
        store();
        state.capture_slot = -1;
        state.status_text = saved_status;
    } catch (const std::exception& error) {
        state.status_text = error.what();
    }
}

void queue_preset_apply(PluginState& state, std::size_t slot) {
    if (state.loftra_actions.size() < kMaxPendingLoftraActions)
        state.loftra_actions.push_back(
            LoftraAction{"air_apply_" + std::to_string(slot + 1), state.generation()});
}

void poll_preset_keys() {
    PluginState& state = plugin_state();
    if (!game_in_foreground()) {
        state.previous_key_state.fill(0);
        state.previous_key_state_complete = true;
        release_pad_buttons(state.pad_reading);
        return;
    }
    const bool capturing = state.capture_slot >= 0;
    KeyState now{};
    if (capturing)
        read_every_key(now);
    else
        read_bound_keys(state.preset_bindings, now);
    const std::int32_t held = (now[kVkControl] ? key_modifier::kCtrl : 0) |
                              (now[kVkShift] ? key_modifier::kShift : 0) |
                              (now[kVkAlt] ? key_modifier::kAlt : 0);
    const bool may_fire =
        !capturing && !is_menu_input_blocked(platform::tick_count_ms()) && state.tracked_key;
    bool fired = false;
    if (capturing)
        capture(state, now, held);
    else if (may_fire)
        fired = fire(state, now, held);
    state.previous_key_state = now;
    state.previous_key_state_complete = capturing;
    poll_pad_chords(state, may_fire && !fired);
}

bool run_key_capture_command(const std::string& command) {
    PluginState& state = plugin_state();
    if (command == "air_bind_cancel") {
        state.capture_slot = -1;
        state.status_text = kCaptureCancelled;
        return true;
    }
    if (const int slot = slot_of(command, "air_bind_"); slot >= 0) {
        state.capture_slot = slot;
        state.status_text = kPressKey;
        // Buttons held now are not part of the chord it takes.
        refresh_pads(state.pad_reading);
        return true;
    }
    if (const int slot = slot_of(command, "air_unbind_"); slot >= 0) {
        PresetBindings copy = state.preset_bindings;
        copy[static_cast<std::size_t>(slot)] = PresetBinding{};
        store_bindings(state, copy);
        // Only a chord bound in memory is written away: an unreadable chord file stays as it is.
        if (state.pad_chords[static_cast<std::size_t>(slot)] != PadChord{}) {
            PadChords chords = state.pad_chords;
            chords[static_cast<std::size_t>(slot)] = PadChord{};
            store_pad_chords(state, chords);
        }
        state.capture_slot = -1;
        state.status_text = kKeyCleared;
        return true;
    }
    return false;
}

}  // namespace rakoda
