/*
 * Gathers the plugin's state into one set of values and writes it to the block the menu reads.
 * publish_ui_state drives this: it samples the pointer, derives the flags, fills in settings,
 * Loftra state, counters, bindings and identity, and hands everything over in a single write at
 * the end. The previous block is also an input, since its text tells whether the status is new.
 */
#include "ui/ui_publish.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "geometry/dimension_counters.h"
#include "host/plugin_state.h"
#include "input/menu_input_block.h"
#include "input/pad_reading.h"
#include "input/pointer_snapshot.h"
#include "loftra/loftra_commands.h"
#include "platform/clock.h"
#include "store/hex_text.h"
#include "ui/ui_state_block.h"

namespace rakoda {
namespace {

std::uint32_t state_flags(const PluginState& state, bool active) {
    std::uint32_t flags = 0;
    if (active) flags |= ui_state_flag::kActive;
    if (state.tracked_key) flags |= ui_state_flag::kTracked;
    if (state.profile_read) flags |= ui_state_flag::kProfileRead;
    if (state.geometry_applied) flags |= ui_state_flag::kGeometryApplied;
    // Input counts as held only while the guard is complete; otherwise the clock is not even
    // asked.
    if (state.input_guard.complete() && is_menu_input_blocked(platform::tick_count_ms()))
        flags |= ui_state_flag::kInputHeld;
    if (state.keyless_car) flags |= ui_state_flag::kKeylessCar;
    // At shutdown `active` is clear, so the offer is withdrawn whatever the pads report.
    if (active && pads_readable()) flags |= ui_state_flag::kPadChordsOffered;
    if (state.pad_chords_unreadable) flags |= ui_state_flag::kPadChordsUnreadable;
    // A difference means unsaved work only once the tracked car's profile has been read; before
    // that there is nothing loaded to compare with.
    if (state.tracked_key && state.profile_read && state.settings != state.saved_settings)
        flags |= ui_state_flag::kUnsaved;
    return flags;
}

void pointer_values(const PointerSnapshot& p, UiStateValues& v) {
    v.pointer_flags = static_cast<std::uint32_t>(p.flags);
    v.press_count = static_cast<std::uint32_t>(p.press_count);
    v.release_count = static_cast<std::uint32_t>(p.release_count);
    v.cursor_x = p.cursor_x;
    v.cursor_y = p.cursor_y;
    v.client_width = p.client_width;
    v.client_height = p.client_height;
    v.press_x = p.press_x;
    v.press_y = p.press_y;
    v.wheel = p.wheel;
}

// Slots run height, camber, track for the front axle and then the rear, unlike the profile text,
// where front and rear alternate. The index is all that identifies a value in these arrays, so the
// order cannot change on this side alone.
void shown_settings(const StanceSettings& s, UiStateValues& v) {
    v.axle[0] = s.front_height_mm;
    v.axle[1] = s.front_camber_tenths;
    v.axle[2] = s.front_track_width_mm;
    v.axle[3] = s.rear_height_mm;
    v.axle[4] = s.rear_camber_tenths;
    v.axle[5] = s.rear_track_width_mm;
    v.wheels[0] = s.front_wheel_diameter_percent;
    v.wheels[1] = s.front_wheel_width_percent;
    v.wheels[2] = s.rear_wheel_diameter_percent;
    v.wheels[3] = s.rear_wheel_width_percent;
}

namespace loftra_flag {
// The values are 1, 4 and 8, so automatic mode together with a hold gives 9.
constexpr std::uint32_t kAutomatic = 1u << 0;
constexpr std::uint32_t kRunning = 1u << 2;
constexpr std::uint32_t kHold = 1u << 3;
}  // namespace loftra_flag

// The presets are a separate argument because the caller substitutes the waiting ones while a
// profile is unread. Flags and stored bits are added with |=, so `v` must arrive with them clear.
void shown_loftra(const LoftraState& loftra, const std::array<LoftraPreset, kLoftraSlots>& presets,
                  UiStateValues& v) {
    const LoftraSettings& s = loftra.settings;
    if (s.automatic) v.loftra_flags |= loftra_flag::kAutomatic;
    if (loftra.motion.running) v.loftra_flags |= loftra_flag::kRunning;
    if (loftra.auto_mode.hold) v.loftra_flags |= loftra_flag::kHold;
    v.order = s.order;
    v.duration_ms = s.duration_ms;
    v.moving = s.moving;
    v.stopped = s.stopped;
    v.parked = s.parked;
    v.target = loftra.target_slot;
    for (std::size_t slot = 0; slot < kLoftraSlots; ++slot) {
        // Slot n sets bit n, so slots 0 and 1 together give 3. Values are copied for unstored
        // slots as well; the bit tells whether they count.
        if (presets[slot].stored) v.stored_presets |= 1u << slot;
        for (std::size_t k = 0; k < 6; ++k) v.preset_values[slot][k] = presets[slot].values[k];
    }
    // Fractions travel as scaled integers: a progress of 0.25 becomes 250, and a speed reading of
    // 10 becomes 3600, or 36.00 km/h. The speed is capped before its cast because converting a
    // double beyond the 32-bit range is undefined.
    v.motion_progress = static_cast<std::int32_t>(motion_progress(loftra.motion) * 1000.0);
    // Hundredths of km/h, truncated; a finite non-negative reading, but possibly absurd.
    v.last_speed = static_cast<std::int32_t>(std::min(loftra.last_speed * 360.0, 2147483647.0));
    v.auto_mode = static_cast<std::uint32_t>(loftra.auto_mode.mode);
}

// The status as the block shows it, first 127 bytes, differs from the last publication's.
bool status_changed(const UiStateBlock& last, std::string_view status) {
    // Both sides are limited to what fits before the terminator. Otherwise a longer status would
    // differ from its own shortened copy and look new at each publication.
    const std::size_t shown = sizeof last.status_text - 1;
    const std::string_view before(last.status_text, strnlen(last.status_text, shown));
    return before != status.substr(0, shown);
}

}  // namespace

void publish_ui_state(bool active) {
    PluginState& state = plugin_state();
    UiBridgeState& ui = state.ui_bridge;
    UiStateValues values;
    // Sampled first: the snapshot may hook the game window, which the flags then reflect.
    pointer_values(take_pointer_snapshot(state.input_guard), values);
    values.state_flags = state_flags(state, active);
    values.generation = state.generation();
    // While a glide runs the menu shows the axle values reached so far.
    shown_settings(
        from_working_values(current_working_values(state.loftra, state.settings), state.settings),
        values);
    // While the profile waits, Loftra is not loaded; the menu still shows what is stored.
    const bool waiting = state.tracked_key && !state.profile_read;
    shown_loftra(state.loftra, waiting ? state.waiting_presets : state.loftra.settings.presets,
                 values);
    values.status_text = state.status_text;
    // Must run before the block is rewritten, while it still holds the last text. A status that
    // appeared in generation 4 keeps that number, so once the generation is 5 an unchanged text
    // gets kEarlierStatus.
    if (status_changed(ui.block, values.status_text)) ui.status_generation = values.generation;
    if (active && ui.status_generation != values.generation)
        values.state_flags |= ui_state_flag::kEarlierStatus;
    const DimensionCounters counters = snapshot_dimension_counters();
    values.dimension_counters[0] = counters.dimension_checks;
    values.dimension_counters[1] = counters.dimension_writes;
    values.dimension_counters[2] = counters.native_mesh_refreshes;
    values.dimension_counters[3] = counters.dimension_invalid;
    values.capture = state.capture_slot;
    // Each slot takes two neighbouring entries, key then modifiers: slot 1 fills entries 2 and 3.
    for (std::size_t slot = 0; slot < state.preset_bindings.size(); ++slot) {
        values.preset_keys[2 * slot] = static_cast<std::uint32_t>(state.preset_bindings[slot].key);
        values.preset_keys[2 * slot + 1] =
            static_cast<std::uint32_t>(state.preset_bindings[slot].modifiers);
    }
    for (std::size_t slot = 0; slot < state.pad_chords.size(); ++slot) {
        const PadChord& chord = state.pad_chords[slot];
        // The hold mask takes the low 16 bits and the press mask the high 16: hold 0x0100 with
        // press 0x1000 gives 0x10000100. The cast comes before the shift, which keeps it in
        // unsigned 32-bit arithmetic.
        values.pad_chords[slot] = chord.hold | static_cast<std::uint32_t>(chord.press) << 16;
    }
    values.last_command_id = ui.last_command_id;
    values.session = ui.ui_session;
    char model[16];  // a local buffer: publication runs every tick and allocates nothing
    // Without a tracked car the model is written as 0, a value normalize_vehicle_key refuses for a
    // real key.
    model_hex_into(state.tracked_key ? state.tracked_key->model : 0, model);
    // Sixteen digits fill the buffer with no room for a terminator, so the length is given
    // explicitly.
    values.model_hex = std::string_view(model, sizeof model);
    if (state.tracked_key) values.plate = state.tracked_key->plate;
    // Comes last because flags are still added after state_flags has returned.
    write_ui_state_block(ui.block, values);
}

}  // namespace rakoda
