#pragma once
// Where a wheel of a simulated car must be once a stance is applied, worked out from the car's
// design and the settings alone, never from the plugin's code: the oracle of the geometry tests.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "sim/game/geometry_report.h"
#include "sim/game/vehicle_design.h"
#include "stance/stance_settings.h"

namespace rakoda::test {

struct WantedWheel {
    double x = 0.0;
    double height_offset = 0.0;
    double camber_deg = 0.0;  // about the stance camber's axis, as the game holds it
    std::array<double, 12> basis{};
};

// Once the air suspension holds a native reference, heights are measured from it.
struct AirReference {
    double native_mm = 0.0;         // the axle's reference the air suspension keeps
    double game_reference_m = 0.0;  // the reference the wheel's suspension holds now
};

// Wheel k (0, 1 front; even ones on the left) of a car built from `design`, with the target as
// the writer takes it (millimetres and tenths of a degree, whole or between whole values).
// `turned_deg`: the game turned the wheel's basis by so much (in the reported camber) before the
// plugin bound it, so its camber counts from there.
WantedWheel wanted_wheel(const vornsim::VehicleDesign& design, const StanceWorkingValues& target,
                         std::size_t k, const std::optional<AirReference>& air = std::nullopt,
                         double turned_deg = 0.0);
WantedWheel wanted_wheel(const vornsim::VehicleDesign& design, const StanceSettings& settings,
                         std::size_t k);

// Empty when the wheel is where it is wanted; otherwise what differs.
std::string wheel_mismatch(const vornsim::WheelReport& got, const WantedWheel& want);

}  // namespace rakoda::test
