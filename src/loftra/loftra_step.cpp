#include "loftra/loftra_step.h"

#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <string>

#include "geometry/stance_writer.h"
#include "host/plugin_state.h"
#include "loftra/loftra_commands.h"

namespace rakoda {
namespace {

constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();

struct Reading {
    bool valid = false;
    bool value = false;
};

// The speed as a single-precision float in the low word of the answer.
double read_speed(LoftraState& loftra, VehicleRef vehicle) {
    const NativeResult<std::int32_t> answer = call_native_int32(native::kVehicleSpeed, vehicle);
    if (!answer.ok) return kNoReading;
    const float speed = std::bit_cast<float>(answer.value);
    if (!std::isfinite(speed) || speed < 0.0f) return kNoReading;
    loftra.last_speed = speed;
    return speed;
}

// Only a chosen Parked preset makes the in-use question worth asking.
Reading read_in_use(const LoftraSettings& s, VehicleRef vehicle) {
    if (s.parked == -1) return {true, true};
    const NativeResult<bool> answer = call_native_bool(native::kVehicleInUse, vehicle);
    return {answer.ok, answer.value};
}

std::int32_t slot_for_mode(const LoftraSettings& s, std::int32_t mode) {
    switch (mode) {
        case auto_mode::kParked:
            return s.parked;
        case auto_mode::kMoving:
            return s.moving;
        default:
            return s.stopped;
    }
}

void run_auto_mode(LoftraState& loftra, StanceSettings& settings, VehicleRef vehicle, double dt) {
    const double speed = read_speed(loftra, vehicle);
    const Reading in_use = read_in_use(loftra.settings, vehicle);
    if (!in_use.valid) return;
    if (in_use.value && std::isnan(speed)) return;
    const std::optional<std::int32_t> decision =
        update_auto_mode(loftra.auto_mode, speed, dt, in_use.value);
    if (!decision) return;
    const std::int32_t slot = slot_for_mode(loftra.settings, *decision);
    if (loftra.settings.slot_stored(slot))
        apply_loftra_preset(loftra, settings, vehicle, static_cast<std::size_t>(slot), false);
}

bool write(StanceBinding& binding, const StanceSettings& settings, const LoftraSettings& s,
           const StanceWorkingValues& values, std::string& message) {
    if (s.holds_reference())
        return apply_stance_with_target(binding, settings, values,
                                        LoftraHeights{s.native_front_mm, s.native_rear_mm}, false,
                                        message);
    return apply_stance_continuous(binding, settings, values, message);
}

bool write_with_recovery(StanceBinding& binding, const StanceSettings& settings,
                         const LoftraSettings& s, const StanceWorkingValues& values,
                         VehicleRef vehicle, std::string& message) {
    if (write(binding, settings, s, values, message)) return true;
    VehicleCapture fresh;
    if (!capture_vehicle(vehicle, fresh) || !recover_binding(binding, fresh, message))
        return false;
    return write(binding, settings, s, values, message);
}

void report_pause(PluginState& state, const std::string& message) {
    std::string text = "Loftra paused: " + message;
    if (text != state.status_text) log_message(kLogWarning, text);
    state.status_text = std::move(text);
}

}  // namespace

void loftra_vehicle_step(LoftraState& loftra, StanceBinding& binding, StanceSettings& settings,
                         VehicleRef vehicle, bool& applied, double dt, bool tracked) {
    if (!loftra.loaded || binding.bound == 0) return;
    PluginState& state = plugin_state();
    if (!loftra.settings.reference_set && loftra.settings.any_stored()) {
        try {
            capture_native_reference(loftra, binding);
        } catch (const std::exception& error) {
            if (tracked) state.status_text = error.what();
            return;
        }
    }
    // Held at rest, the step below skips the verification: the game's lowered mode is read here,
    // before the automatic mode may decide, and pauses the step as the verified write would.
    std::optional<bool> lowered;
    if (applied && !loftra.motion.running && loftra.settings.holds_reference()) {
        lowered = read_lowered_mode(binding);
        if (lowered == true) {
            applied = false;
            if (tracked) report_pause(state, kLoweredModeRefusal);
            return;
        }
    }
    if (loftra.settings.automatic && applied) run_auto_mode(loftra, settings, vehicle, dt);

    // The motion advances on a copy: a refused write leaves it where it was.
    LoftraMotion next = loftra.motion;
    StanceWorkingValues values;
    if (next.running) {
        if (!step_motion(next, dt)) return;
        values = next.current;
    } else if (loftra.settings.holds_reference()) {
        values = to_working_values(settings);
    } else {
        return;
    }
    // Held at rest after a verified write, with the lowered mode read and off, a tick that finds
    // every value still in place stores nothing and needs no other verification; any
    // difference, or an unreadable flag, takes the verified write.
    const LoftraSettings& s = loftra.settings;
    const bool in_place = lowered == false && !loftra.motion.running &&
                          stance_in_place(binding, settings, values,
                                          LoftraHeights{s.native_front_mm, s.native_rear_mm});
    std::string message;
    if (!in_place &&
        !write_with_recovery(binding, settings, loftra.settings, values, vehicle, message)) {
        applied = false;
        if (tracked) report_pause(state, message);
        return;
    }
    // A write here skips the wheel sizes, so only the heavy tick's full application counts the
    // geometry as applied again: one it refused (a wheel size, say) stays refused until then.
    const bool arrived = loftra.motion.running && !next.running;
    loftra.motion = next;
    if (tracked && arrived) state.status_text = "Loftra preset reached.";
}

void step_all_loftra_vehicles(double dt) {
    if (game_asks_stand_down()) return;
    PluginState& state = plugin_state();
    if (state.tracked_key)
        loftra_vehicle_step(state.loftra, state.tracked_binding, state.settings,
                            state.tracked_capture.ref, state.geometry_applied, dt, true);
    for (ParkedVehicle& record : state.parked_vehicles)
        loftra_vehicle_step(record.loftra, record.binding, record.settings, record.capture.ref,
                            record.applied, dt, false);
}

}  // namespace rakoda
