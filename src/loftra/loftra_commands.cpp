/*
 * Turns command words into changes of the tracked vehicle's air suspension. run_loftra_command
 * offers the word to the key capture first, then makes sure the vehicle's data is loaded, and then
 * tries save, apply and settings words in that order. Saving stores the present axle values in a
 * slot, applying starts a motion towards a stored slot, and settings words edit a copy that
 * replaces the live settings once it is validated and written. The functions below it keep
 * settings, motion and automatic mode in step with one another.
 */
#include "loftra/loftra_commands.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "host/plugin_state.h"
#include "input/preset_keys.h"
#include "loftra/loftra_files.h"

namespace rakoda {
namespace {

constexpr std::string_view kSavePrefix = "air_save_";
constexpr std::string_view kApplyPrefix = "air_apply_";

// "air_save_2" with prefix "air_save_" gives slot index 1.
std::optional<std::size_t> slot_suffix(std::string_view text, std::string_view prefix) {
    // Exactly one character may follow the prefix, so "air_save_" and "air_save_12" both give no
    // slot. The length test also guarantees that back() has a character to read.
    if (text.size() != prefix.size() + 1 || !text.starts_with(prefix)) return std::nullopt;
    const char digit = text.back();
    if (digit < '1' || digit > '3') return std::nullopt;
    return static_cast<std::size_t>(digit - '1');
}

void save_preset(PluginState& state, std::size_t index) {
    if (!state.geometry_applied)
        throw std::runtime_error("Geometry not applied; preset was not saved");
    LoftraState& loftra = state.loftra;
    // Taken before the settings are written below, so that the file carries the reference. If it
    // cannot be read, this raises and nothing is saved.
    capture_native_reference(loftra, state.tracked_binding);
    // Clamped to the stance bounds and rounded: presets hold whole numbers.
    const StanceWorkingValues values = to_working_values(
        from_working_values(current_working_values(loftra, state.settings), StanceSettings{}));
    // Without a directory the preset lives in memory only. With one, the files come first: a write
    // that raises leaves the slot in memory as it was.
    if (state.loftra_directory) {
        save_loftra_settings(*state.loftra_directory, *state.tracked_key, loftra.settings);
        save_loftra_preset(*state.loftra_directory, *state.tracked_key, index, values);
    }
    loftra.settings.presets[index] = LoftraPreset{true, values};
    state.status_text = "Loftra preset " + std::to_string(index + 1) + " saved.";
}

void apply_preset_command(PluginState& state, std::size_t index) {
    capture_native_reference(state.loftra, state.tracked_binding);
    apply_loftra_preset(state.loftra, state.settings, state.tracked_capture.ref, index, true);
    state.status_text = "Moving to Loftra preset " + std::to_string(index + 1) + ".";
}

// Steps a slot choice to the next slot; with automatic mode on it looks for a stored one.
void next_slot(LoftraSettings& c, std::int32_t& slot) {
    // Three steps lead back to the starting slot, so the choice stays put when no other slot is
    // stored. With slots 0 and 2 stored, 0 skips 1 and lands on 2.
    for (int i = 0; i < 3; ++i) {
        slot = (slot + 1) % 3;
        if (!c.automatic || c.slot_stored(slot)) return;
    }
}

// None, 1, 2, 3, none; with automatic mode on it skips empty slots.
void next_parked(LoftraSettings& c) {
    // The cycle has four positions, -1 to 2, and -1 is accepted even in automatic mode, so the
    // loop ends on a valid choice. With only slot 2 stored, 0 goes to 2 and then to -1.
    for (int i = 0; i < 4; ++i) {
        c.parked = c.parked == 2 ? -1 : c.parked + 1;
        if (c.parked == -1 || !c.automatic || c.slot_stored(c.parked)) return;
    }
}

// Changes the copy `c` for one settings word; false when the word is none of them. Sets
// `decides_afresh` for the words after which the automatic mode starts over.
bool change_settings(std::string_view text, LoftraSettings& c, bool& decides_afresh) {
    decides_afresh = true;
    if (text == "air_auto") {
        c.automatic = !c.automatic;
        // Switching on requires a stored preset behind each selected slot; a parked choice of -1
        // needs none. The raise leaves only the caller's copy changed, so the live settings keep
        // automatic off.
        if (c.automatic && (!c.slot_stored(c.moving) || !c.slot_stored(c.stopped) ||
                            (c.parked != -1 && !c.slot_stored(c.parked))))
            throw std::runtime_error("Save the selected moving, stopped and Parked presets first");
    } else if (text == "air_moving") {
        next_slot(c, c.moving);
    } else if (text == "air_stopped") {
        next_slot(c, c.stopped);
    } else if (text == "air_parked") {
        next_parked(c);
    } else {
        decides_afresh = false;
        if (text == "air_order_all") {
            c.order = 0;
        } else if (text == "air_order_front") {
            c.order = 1;
        } else if (text == "air_order_rear") {
            c.order = 2;
        } else if (text == "air_slower") {
            // Steps of 250 ms, held between 250 and 10000, the same limits start_motion applies:
            // 9900 goes to 10000, and 250 stays at 250.
            c.duration_ms = std::min(c.duration_ms + 250, 10000);
        } else if (text == "air_faster") {
            c.duration_ms = std::max(c.duration_ms - 250, 250);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

bool run_loftra_command(const std::string& command) {
    PluginState& state = plugin_state();
    const std::string_view text = command;
    // The key-capture words need no vehicle.
    if (run_key_capture_command(command)) return true;
    // Comes before the word is recognised, so without a vehicle even an unknown word raises
    // instead of returning false.
    if (!state.tracked_key || !state.profile_read)
        throw std::runtime_error("Enter a supported vehicle first");
    ensure_loftra_loaded(state.loftra, state.settings, *state.tracked_key);

    if (const std::optional<std::size_t> slot = slot_suffix(text, kSavePrefix)) {
        save_preset(state, *slot);
        return true;
    }
    if (const std::optional<std::size_t> slot = slot_suffix(text, kApplyPrefix)) {
        apply_preset_command(state, *slot);
        return true;
    }
    // Edited as a copy: a refused word, a failed validation or a failed write leaves the live
    // settings untouched.
    LoftraSettings c = state.loftra.settings;
    bool decides_afresh = false;
    if (!change_settings(text, c, decides_afresh)) return false;
    validate_loftra_settings(c);
    if (state.loftra_directory)
        save_loftra_settings(*state.loftra_directory, *state.tracked_key, c);
    state.loftra.settings = c;
    // Order and duration words skip this, so changing the glide does not disturb the automatic
    // mode's present state.
    if (decides_afresh) state.loftra.auto_mode = AutoModeState{};
    state.status_text = "Loftra settings saved.";
    return true;
}

void ensure_loftra_loaded(LoftraState& loftra, const StanceSettings& settings,
                          const VehicleKey& key) {
    if (loftra.loaded) return;
    const std::optional<std::filesystem::path>& directory = plugin_state().loftra_directory;
    if (directory) loftra.settings = load_loftra_settings(*directory, key);
    reset_motion(loftra.motion, to_working_values(settings));
    loftra.loaded = true;
}

void capture_native_reference(LoftraState& loftra, const StanceBinding& binding) {
    LoftraSettings& s = loftra.settings;
    if (s.reference_set) return;
    std::int32_t front = 0, rear = 0;
    std::string message;
    // Read into locals first, so a failed read leaves the settings without a half-filled
    // reference.
    if (!read_native_height_reference(binding, front, rear, message))
        throw std::runtime_error(message);
    s.native_front_mm = front;
    s.native_rear_mm = rear;
    s.reference_set = true;
}

StanceWorkingValues current_working_values(const LoftraState& loftra,
                                           const StanceSettings& settings) {
    // During a motion the settings already hold the destination, so only the motion knows where
    // the axles are.
    return loftra.motion.running ? loftra.motion.current : to_working_values(settings);
}

void apply_loftra_preset(LoftraState& loftra, StanceSettings& settings, VehicleRef vehicle,
                         std::size_t index, bool hold) {
    const LoftraSettings& s = loftra.settings;
    if (index >= kLoftraSlots || !s.presets[index].stored)
        throw std::runtime_error("Save this Loftra preset first");
    const StanceWorkingValues& target = s.presets[index].values;
    // Starts from the position reached, so a preset chosen in mid-glide does not jump. This must
    // run before `settings` are overwritten below, because at rest they supply the starting
    // values.
    start_motion(loftra.motion, current_working_values(loftra, settings), target, s.duration_ms,
                 s.order);
    loftra.target_slot = static_cast<std::int32_t>(index);
    // The stance holds the destination at once; the geometry follows through the motion.
    settings = from_working_values(target, settings);
    // A false `hold` leaves an existing hold in place; it does not release it.
    if (hold) loftra.auto_mode.hold = true;
    // When the start already matches the target no motion runs, and the vehicle is not notified.
    if (loftra.motion.running) call_native_void(native::kVehicleChanged, vehicle);
}

void settle_loftra_for_manual_change(LoftraState& loftra, StanceSettings& settings) {
    // Pulls the settings back from the destination to the position reached; otherwise interrupting
    // a glide would jump to its end.
    if (loftra.motion.running) settings = from_working_values(loftra.motion.current, settings);
    reset_motion(loftra.motion, to_working_values(settings));
    loftra.target_slot = -1;
    loftra.auto_mode.hold = true;
}

}  // namespace rakoda
