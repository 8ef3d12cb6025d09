/*
 * Carries out a stance command, given by its id, on the tracked vehicle held in the shared plugin
 * state. A table turns the adjustment ids into bounded steps or resets of one settings field, and
 * the other ids have a handler each. The entry point checks that a vehicle is tracked before it
 * dispatches, so the handlers dereference the tracked key without asking again. Commands that may
 * replace settings first settle the Loftra state, then change the settings, apply the geometry and
 * log the status line. Handlers report failure by throwing, which leaves the catching to the
 * caller.
 */
#include "stance/stance_commands.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "geometry/observation.h"
#include "geometry/wheel_binding.h"
#include "host/plugin_state.h"
#include "loftra/loftra_commands.h"
#include "loftra/loftra_files.h"
#include "platform/clock.h"
#include "stance/profile_access.h"
#include "stance/stance_command_ids.h"
#include "stance/status_line.h"
#include "stance/tracking.h"
#include "store/vehicle_key.h"

namespace rakoda {
namespace {

// One adjustment: which field, by how much, within which bounds, and its reset value.
struct Adjustment {
    // A pointer to member, so that one function can serve every row of the table.
    std::int32_t StanceSettings::*field;
    std::int32_t step;  // 0: reset
    std::int32_t low;
    std::int32_t high;
    std::int32_t reset_value;
};

constexpr Adjustment axle(std::int32_t StanceSettings::*field, std::int32_t step) {
    return {field, step, -kAxleLimitMm, kAxleLimitMm, 0};
}
constexpr Adjustment camber(std::int32_t StanceSettings::*field, std::int32_t step) {
    return {field, step, -kCamberLimitTenths, kCamberLimitTenths, 0};
}
// Percentages rest at 100, not 0, so their reset value differs from that of the axle and camber
// rows.
constexpr Adjustment diameter(std::int32_t StanceSettings::*field, std::int32_t step) {
    return {field, step, kDiameterMinPercent, kDiameterMaxPercent, 100};
}
constexpr Adjustment width(std::int32_t StanceSettings::*field, std::int32_t step) {
    return {field, step, kWidthMinPercent, kWidthMaxPercent, 100};
}

using S = StanceSettings;
// Indexed by command id 0..29.
constexpr Adjustment kAdjustments[] = {
    axle(&S::front_height_mm, 5),
    axle(&S::front_height_mm, -5),
    axle(&S::rear_height_mm, 5),
    axle(&S::rear_height_mm, -5),
    axle(&S::front_track_width_mm, 5),
    axle(&S::front_track_width_mm, -5),
    axle(&S::rear_track_width_mm, 5),
    axle(&S::rear_track_width_mm, -5),
    camber(&S::front_camber_tenths, 1),
    camber(&S::front_camber_tenths, -1),
    camber(&S::rear_camber_tenths, 1),
    camber(&S::rear_camber_tenths, -1),
    axle(&S::front_height_mm, 0),
    camber(&S::front_camber_tenths, 0),
    axle(&S::front_track_width_mm, 0),
    axle(&S::rear_height_mm, 0),
    camber(&S::rear_camber_tenths, 0),
    axle(&S::rear_track_width_mm, 0),
    diameter(&S::front_wheel_diameter_percent, 1),
    diameter(&S::front_wheel_diameter_percent, -1),
    diameter(&S::front_wheel_diameter_percent, 0),
    diameter(&S::rear_wheel_diameter_percent, 1),
    diameter(&S::rear_wheel_diameter_percent, -1),
    diameter(&S::rear_wheel_diameter_percent, 0),
    width(&S::front_wheel_width_percent, 1),
    width(&S::front_wheel_width_percent, -1),
    width(&S::front_wheel_width_percent, 0),
    width(&S::rear_wheel_width_percent, 1),
    width(&S::rear_wheel_width_percent, -1),
    width(&S::rear_wheel_width_percent, 0),
};
// Last id 29 needs 30 rows, and a missing or extra one fails the build. The order is not checked
// here: each row must sit at the index of its name in kStanceCommandNames, as row 12 (step 0 on
// the front height) does for "front_height_reset".
static_assert(std::size(kAdjustments) == stance_command::kLastAdjustment + 1);

void adjust(PluginState& state, const Adjustment& a) {
    std::int32_t& value = state.settings.*a.field;
    // A step that would pass a bound stops on it: 2 mm below kAxleLimitMm, a step of 5 adds only
    // 2. A reset takes its value straight from the row, without clamping.
    value = a.step == 0 ? a.reset_value : std::clamp(value + a.step, a.low, a.high);
    apply_tracked_geometry();
    state.status_text = "Setting updated.";
    log_status_line();
}

void load(PluginState& state) {
    // A read that throws leaves here before this function has changed any state.
    const std::optional<StanceSettings> stored = load_vehicle_profile(*state.tracked_key);
    // With no stored profile the saved settings become the defaults, while the working settings
    // keep their values and no geometry is applied.
    state.saved_settings = stored.value_or(StanceSettings{});
    if (!stored) {
        state.status_text = "No saved profile for this vehicle.";
        log_message(kLogWarning, "Rakoda: no saved profile; prepared values retained");
        return;
    }
    state.settings = *stored;
    state.status_text = "Profile reloaded.";
    apply_tracked_geometry();
    log_status_line();
}

// Replaces the working settings only. Outside an erase, the stored profile and saved_settings
// stay, so a later load can bring the profile back.
void reset(PluginState& state, const char* status) {
    state.settings = StanceSettings{};
    state.status_text = status;
    apply_tracked_geometry();
    log_status_line();
}

void erase(PluginState& state) {
    // Deletion comes before the changes in memory: if it throws, the settings and the Loftra state
    // are still as they were. The reset at the end applies the geometry with the cleared Loftra
    // state already in place.
    erase_vehicle_profile(*state.tracked_key);
    state.saved_settings = StanceSettings{};
    if (state.loftra_directory) erase_loftra_data(*state.loftra_directory, *state.tracked_key);
    state.loftra = LoftraState{};
    state.loftra.loaded = true;  // nothing left to load
    // No profile is left to wait for, even if the last read had failed.
    state.profile_read = true;
    reset(state, "Profile deleted; settings reset.");
}

void save(PluginState& state) {
    if (!state.geometry_applied)
        throw std::runtime_error("Geometry not applied; refusing to save a misleading profile");
    // Halfway through a glide the stance saved is the one reached, rounded.
    const StanceSettings reached =
        from_working_values(current_working_values(state.loftra, state.settings), state.settings);
    // saved_settings follows only after the store has returned, so a failed save does not mark the
    // new stance as saved. The working settings are not touched and may differ from the saved ones
    // during a glide.
    save_vehicle_profile(*state.tracked_key, reached);
    state.saved_settings = reached;
    state.status_text = "Profile saved.";
    log_message(kLogInfo, "Rakoda applied profile saved");
    log_status_line();
}

void capture(PluginState& state) {
    VehicleCapture fresh;
    if (!capture_vehicle(state.tracked_capture.ref, fresh))
        throw std::runtime_error("Vehicle disappeared before capture");
    const auto snapshots = std::make_unique<WheelSnapshots>();
    read_wheel_snapshots(fresh, *snapshots);
    // Only the fresh key is normalized here, so tracked_key must already be in normalized form.
    // The check comes after the wheel reads and before any writing, so a mismatch leaves no
    // observation behind.
    if (normalize_vehicle_key(VehicleKey{fresh.model, fresh.plate}) != *state.tracked_key)
        throw std::runtime_error("Vehicle identity changed during capture");
    // The counter keeps names apart when two captures fall on the same tick: at tick 5000 they
    // become "5000-1" and "5000-2".
    ++state.capture_counter;
    const std::string name =
        std::to_string(platform::tick_count_ms()) + "-" + std::to_string(state.capture_counter);
    // Start-up could not find the plugin's folder: a relative path would land in the game's.
    if (state.plugin_directory.empty()) throw std::runtime_error("Plugin directory unavailable");
    write_observation(state.plugin_directory / "diagnostics" / name, fresh, *snapshots);
    log_message(kLogInfo, "Rakoda read-only wheel capture written");
    log_status_line();
}

}  // namespace

void run_stance_command(std::uint64_t id) {
    PluginState& state = plugin_state();
    if (!state.tracked_key) return;
    // These three return before the settling below: save must see the position reached in a
    // running glide, and the other two leave the settings alone.
    switch (id) {
        case stance_command::kSave:
            return save(state);
        case stance_command::kCapture:
            return capture(state);
        case stance_command::kStatus:
            return log_status_line();
        default:
            break;
    }
    // The id is unsigned, so one upper bound is enough, and it also protects the table lookup
    // below. Capture (34) and status (35) have already returned.
    if (id > stance_command::kErase) return;  // unknown ids change nothing and report nothing
    settle_loftra_for_manual_change(state.loftra, state.settings);
    if (id <= stance_command::kLastAdjustment) return adjust(state, kAdjustments[id]);
    switch (id) {
        case stance_command::kLoad:
            return load(state);
        case stance_command::kReset:
            return reset(state, "All ten settings reset.");
        case stance_command::kErase:
            return erase(state);
        default:
            return;
    }
}

}  // namespace rakoda
