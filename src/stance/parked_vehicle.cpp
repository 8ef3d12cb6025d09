#include "stance/parked_vehicle.h"

#include <stdexcept>
#include <string>

#include "host/natives.h"
#include "host/plugin_state.h"
#include "loftra/loftra_commands.h"
#include "stance/profile_access.h"
#include "stance/stance_application.h"

namespace rakoda {
namespace {

VehicleKey key_of(const VehicleCapture& capture) {
    return VehicleKey{capture.model, capture.plate};
}

bool is_parked(const PluginState& state, const VehicleCapture& capture) {
    for (const ParkedVehicle& record : state.parked_vehicles)
        if (same_vehicle_identity(record.capture, capture)) return true;
    return false;
}

// Only a successful answer of "no" (or no answer at all) means the vehicle is gone.
bool reported_gone(VehicleRef ref) {
    const NativeResult<bool> exists = call_native_bool(native::kVehicleExists, ref);
    return exists.ok && !exists.value;
}

void warn_once(ParkedVehicle& record, const std::string& plate, const char* what,
               const std::string& reason) {
    // The flag silences repeats until a successful apply in maintain clears it.
    if (record.unavailable_reported) return;
    log_message(kLogWarning, "Rakoda parked plate " + plate + what + reason);
    record.unavailable_reported = true;
}

// False when the record is to be removed.
bool maintain(ParkedVehicle& record) {
    VehicleCapture fresh;
    if (!capture_vehicle(record.capture.ref, fresh)) return !reported_gone(record.capture.ref);
    if (!same_vehicle_identity(fresh, record.capture)) return false;  // the reference was reused
    record.capture = fresh;

    if (!record.profile_read) {
        try {
            const std::optional<StanceSettings> stored = load_vehicle_profile(key_of(fresh));
            if (stored) record.settings = *stored;
            record.saved_settings = stored.value_or(StanceSettings{});
            record.profile_read = true;
        } catch (const std::exception&) {
            return true;  // waits for the next heavy tick
        }
    }
    try {
        ensure_loftra_loaded(record.loftra, record.settings, key_of(fresh));
        record.loftra_error_reported = false;
    } catch (const std::exception& error) {
        if (!record.loftra_error_reported) log_message(kLogWarning, error.what());
        record.loftra_error_reported = true;
    }
    std::string reason;
    // A bind calls the game's routines after the capture: only without one does the capture
    // serve the verification that follows.
    const bool capture_current = record.binding.bound != 0;
    if (!record.binding.bound && !bind_vehicle(fresh, record.binding, reason)) {
        warn_once(record, fresh.plate, " awaiting geometry: ", reason);
        return true;
    }
    const ApplyResult result = apply_with_recovery(record.binding, record.capture, record.settings,
                                                   record.loftra, reason, capture_current);
    record.applied = result.applied;
    // The game is told of changed geometry here as well: a vehicle with a profile usually gets
    // its stance first from this list (adopted, then entered), not from tracking.
    if (record.applied && (record.settings != record.last_pushed_settings || result.recovered))
        call_native_void(native::kVehicleChanged, record.capture.ref);
    if (record.applied) record.last_pushed_settings = record.settings;
    if (result.recovered)
        log_message(kLogInfo, "Rakoda parked geometry recovered for plate " + fresh.plate);
    if (!record.applied) warn_once(record, fresh.plate, " temporarily unavailable: ", reason);
    record.unavailable_reported = !record.applied;
    return true;
}

}  // namespace

bool same_vehicle_identity(const VehicleCapture& a, const VehicleCapture& b) {
    return a.ref == b.ref && a.vehicle == b.vehicle && a.model == b.model && a.plate == b.plate;
}

std::optional<VehicleCapture> adopt_reported_vehicle() {
    PluginState& state = plugin_state();
    const NativeResult<EntityRef> reported = call_native_ref(native::kPlayerLastVehicle);
    if (!reported.ok || reported.value.is_none()) return std::nullopt;
    VehicleCapture capture;
    if (!capture_vehicle(reported.value, capture)) return std::nullopt;
    if (capture.wheel_count != 4) return capture;
    if (state.tracked_key && same_vehicle_identity(capture, state.tracked_capture)) return capture;
    if (is_parked(state, capture)) return std::nullopt;  // maintained, and written, next
    try {
        const std::optional<StanceSettings> stored = load_vehicle_profile(key_of(capture));
        if (!stored) return capture;  // vehicles without a profile are never adopted
        ParkedVehicle record;
        record.settings = *stored;
        record.saved_settings = *stored;
        record.capture = capture;
        record.profile_read = true;
        state.parked_vehicles.push_back(std::move(record));
    } catch (const std::exception&) {
        return capture;  // an unreadable key or profile: nothing is adopted
    }
    return std::nullopt;
}

void maintain_parked_vehicles() {
    std::vector<ParkedVehicle>& parked = plugin_state().parked_vehicles;
    // The index advances only when a record is kept. If B is erased from A, B, C at index 1, C
    // slides into that place and is handled next.
    for (std::size_t i = 0; i < parked.size();) {
        if (maintain(parked[i]))
            ++i;
        else
            parked.erase(parked.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace rakoda
