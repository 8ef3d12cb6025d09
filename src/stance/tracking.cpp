/*
 * Keeps the tracked state in PluginState in step with the car the player sits in.
 * track_player_vehicle resolves the player, then the vehicle, then a four-wheel capture, and
 * releases tracking when one of these fails. Another car goes through start_tracking, which
 * releases the old one, restores or loads the new one's state and applies it. Releasing copies the
 * state to the parked list, where take_back_parked finds it when the player returns. The profile
 * is the gate: until profile_read is true, Loftra is not loaded here and apply_tracked_geometry
 * throws.
 */
#include "stance/tracking.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "geometry/wheel_binding.h"
#include "host/natives.h"
#include "host/plugin_state.h"
#include "loftra/loftra_commands.h"
#include "loftra/loftra_files.h"
#include "stance/parked_vehicle.h"
#include "stance/profile_access.h"
#include "stance/stance_application.h"
#include "stance/status_line.h"
#include "store/profile_directory.h"
#include "store/vehicle_key.h"
#include "ui/ui_publish.h"

namespace rakoda {
namespace {

EntityRef find_player_character() {
    EntityRef character = call_native_ref(native::kPlayerCharacter).value;
    if (character.is_none()) character = player_character_ref(0);
    return character;
}

// A profile that cannot be read is named in the log with its reason once, until it is read or
// fails for another reason: the retry at every heavy tick is silent.
void read_tracked_profile(PluginState& state) {
    try {
        // The key is dereferenced unchecked, so tracked_key has to be set before this call.
        const std::optional<StanceSettings> stored = load_vehicle_profile(*state.tracked_key);
        // A car without a stored profile keeps its current settings and gets the defaults as its
        // saved state. It still counts as read, which opens the way for writes.
        if (stored) state.settings = *stored;
        state.saved_settings = stored.value_or(StanceSettings{});
        state.profile_read = true;
        state.reported_profile_problem.clear();
    } catch (const std::exception& error) {
        std::string line = "Rakoda profile file " + profile_file_name(*state.tracked_key) +
                           " in the profiles folder cannot be read: " + error.what() +
                           "; nothing is written to the car until it can be, or Erase deletes it";
        // The compared text holds the file name as well as the reason, so the same failure on
        // another car's profile is logged too.
        if (line != state.reported_profile_problem) {
            log_message(kLogError, line);
            state.reported_profile_problem = std::move(line);
        }
        // Rethrown with profile_read still unset: start_tracking logs the error and carries on,
        // track_player_vehicle swallows it and tries again on its next call.
        throw;
    }
}

// Reading presets changes nothing: Loftra itself loads once the profile has been read.
void read_waiting_presets(PluginState& state, const VehicleKey& key) {
    // Set before the attempt, so a missing directory or a damaged slot is not tried again until
    // release_tracking clears the flag.
    state.waiting_presets_read = true;
    if (!state.loftra_directory) return;
    try {
        load_loftra_presets(*state.loftra_directory, key, state.waiting_presets);
    } catch (const std::exception&) {
        // The menu shows the slots read before the damaged one.
    }
}

// Takes the vehicle's whole state back from the parked list; false when it is not there.
bool take_back_parked(PluginState& state) {
    std::vector<ParkedVehicle>& parked = state.parked_vehicles;
    for (auto it = parked.begin(); it != parked.end(); ++it) {
        // The match is made on the captures, not on the key, so tracked_capture must already
        // describe the new car.
        if (!same_vehicle_identity(it->capture, state.tracked_capture)) continue;
        state.tracked_binding = std::move(it->binding);
        state.settings = it->settings;
        state.last_pushed_settings = it->last_pushed_settings;
        state.geometry_applied = it->applied;
        // This may be false: a car parked before its profile could be read comes back unread, and
        // the retries in track_player_vehicle resume.
        state.profile_read = it->profile_read;
        state.saved_settings = it->saved_settings;
        state.loftra = it->loftra;
        // Erasing invalidates the iterator and the record, so it comes after the last field is
        // taken and the loop ends at once.
        parked.erase(it);
        return true;
    }
    return false;
}

// The vehicle's state goes to the parked list, which keeps its stance from now on.
void park_tracked(PluginState& state) {
    // A failure while copying or appending ends in a log line instead of an exception, so
    // release_tracking still gets to reset the state.
    try {
        ParkedVehicle record;
        record.binding = state.tracked_binding;
        record.settings = state.settings;
        record.last_pushed_settings = state.last_pushed_settings;
        record.applied = state.geometry_applied;
        record.capture = state.tracked_capture;
        record.profile_read = state.profile_read;
        record.saved_settings = state.saved_settings;
        record.loftra = state.loftra;
        state.parked_vehicles.push_back(std::move(record));
    } catch (...) {
        log_message(kLogError,
                    "Rakoda could not retain tracking; existing geometry left untouched");
    }
}

void start_tracking(PluginState& state, const VehicleCapture& capture, const VehicleKey& key) {
    // The release comes first because it parks the old car under the old capture; only then may
    // the new capture and key be stored. Both arguments must live outside the plugin state, since
    // the release clears those fields.
    release_tracking();
    state.tracked_capture = capture;
    state.tracked_key = key;
    state.bump_generation();

    if (!take_back_parked(state)) {
        try {
            read_tracked_profile(state);
        } catch (const std::exception& error) {
            log_message(kLogError, std::string("Rakoda profile not loaded: ") + error.what());
        }
        std::string reason;
        // A refusal here is not final: apply_tracked_geometry binds again as long as the binding
        // is not bound.
        if (!bind_vehicle(state.tracked_capture, state.tracked_binding, reason))
            log_message(kLogWarning, "Rakoda geometry unavailable: " + reason);
    }
    // Loftra data placed on settings that are not the profile's would be written by the motion
    // step: it waits for the profile, like every other write.
    if (state.profile_read) {
        try {
            ensure_loftra_loaded(state.loftra, state.settings, key);
        } catch (const std::exception& error) {
            log_message(kLogWarning, error.what());
        }
    }
    // This runs for cars taken back from the parked list as well. With an unread profile it throws
    // at once, and the reason goes to the log.
    try {
        apply_tracked_geometry();
    } catch (const std::exception& error) {
        log_message(kLogWarning, error.what());
    }
    state.status_text =
        state.geometry_applied ? "Settings applied." : "Waiting for vehicle geometry...";
    log_status_line();
}

}  // namespace

bool track_player_vehicle(const std::optional<VehicleCapture>& reported) {
    PluginState& state = plugin_state();
    state.keyless_car = false;
    if (state.host == nullptr || !has_natives_capability()) {
        release_tracking();
        return false;
    }
    const EntityRef character = find_player_character();
    // A changed character releases the car even if the new one sits in it. The car is then parked,
    // and start_tracking can take it back within the same call.
    if (character != state.last_player_ref) {
        release_tracking();
        state.last_player_ref = character;
        state.bump_generation();
    }
    const VehicleRef vehicle =
        has_natives_capability() ? character_vehicle_ref(character) : VehicleRef{};
    if (vehicle.is_none()) {
        release_tracking();
        return false;
    }
    VehicleCapture capture;
    bool keyless_car = false;
    bool captured = false;
    if (reported && reported->ref == vehicle) {
        capture = *reported;  // adoption's capture of this car, nothing written to it since
        captured = true;
    } else {
        captured = capture_vehicle(vehicle, capture, &keyless_car);
    }
    // A wheel count other than 4 is refused just like a failed capture.
    if (!captured || capture.wheel_count != 4) {
        release_tracking();
        state.keyless_car = keyless_car;
        return false;
    }
    // The capture normalized model and plate already; a refusal here is a fault that ends the tick.
    const VehicleKey key = normalize_vehicle_key(VehicleKey{capture.model, capture.plate});

    // Key and identity must both match; a difference in either one restarts tracking.
    const bool same_vehicle = state.tracked_key && *state.tracked_key == key &&
                              same_vehicle_identity(capture, state.tracked_capture);
    if (!same_vehicle) start_tracking(state, capture, key);
    // Refreshed for an unchanged car too, so that the next bind or apply works on this call's
    // capture and not on the one tracking began with.
    state.tracked_capture = capture;

    // For a new car whose read just failed in start_tracking this is a second attempt in the same
    // call.
    if (!state.profile_read) {
        try {
            read_tracked_profile(state);
        } catch (const std::exception&) {
            // Retried silently at every heavy tick until it succeeds.
        }
    }
    if (!state.profile_read && !state.waiting_presets_read) read_waiting_presets(state, key);
    // Loading Loftra here does not apply anything: settings from a profile read this late reach
    // the car through a later apply_tracked_geometry.
    if (!state.loftra.loaded && state.profile_read) {
        try {
            ensure_loftra_loaded(state.loftra, state.settings, key);
        } catch (const std::exception&) {
            // Retried silently, like the profile.
        }
    }
    return true;
}

void apply_tracked_geometry() {
    PluginState& state = plugin_state();
    if (!state.profile_read)
        throw std::runtime_error("Profile read pending; retrying automatically");

    std::string reason;
    if (!state.tracked_binding.bound &&
        !bind_vehicle(state.tracked_capture, state.tracked_binding, reason)) {
        // Cleared before the throw, so the flag does not keep a true from an earlier apply.
        state.geometry_applied = false;
        throw std::runtime_error("Vehicle geometry not ready: " + reason);
    }
    const ApplyResult result = apply_with_recovery(state.tracked_binding, state.tracked_capture,
                                                   state.settings, state.loftra, reason);
    state.geometry_applied = result.applied;
    if (!result.applied) throw std::runtime_error("Geometry adjustment refused: " + reason);
    // The native is called only for a difference or a recovery. A new car without a profile has
    // the default settings on both sides, so an ordinary first apply makes no call.
    if (state.settings != state.last_pushed_settings || result.recovered)
        call_native_void(native::kVehicleChanged, state.tracked_capture.ref);
    if (result.recovered)
        log_message(kLogInfo, "Rakoda geometry recovered for plate " + state.tracked_key->plate);
    // Reached only after success: a refused apply leaves the difference standing, and the next one
    // that succeeds still makes the native call.
    state.last_pushed_settings = state.settings;
}

void release_tracking() {
    PluginState& state = plugin_state();
    // Remembered up front because the key is reset below. Without a tracked car nothing is parked
    // and the generation stays, but the fields are still reset and the UI published.
    const bool was_tracked = state.tracked_key.has_value();
    // Parking copies the fields that the next lines clear, so it has to come before them.
    if (was_tracked) park_tracked(state);
    state.tracked_binding = StanceBinding{};
    state.loftra = LoftraState{};
    state.settings = StanceSettings{};
    state.last_pushed_settings = StanceSettings{};
    state.saved_settings = StanceSettings{};
    state.geometry_applied = false;
    state.tracked_capture = VehicleCapture{};
    if (was_tracked) {
        state.bump_generation();
        state.tracked_key.reset();
    }
    state.profile_read = false;
    state.waiting_presets = {};
    state.waiting_presets_read = false;
    // Published last, so that the UI is built from the cleared state.
    publish_ui_state(true);
}

}  // namespace rakoda
