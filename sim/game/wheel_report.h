#pragma once
// What a user would see of a vehicle's wheels: their sizes, what the render controllers draw,
// the ground contact, and the collision cylinder with whether it is the vehicle's own.

#include <string>
#include <vector>

#include "sim/game/vehicles.h"

namespace vornsim {

struct WheelSizeReport {
    // False when a page under the wheel's sizes could not be read; the values below are then
    // zero.
    bool read = true;
    float radius_m = 0.0f;
    float rim_radius_m = 0.0f;
    float width_m = 0.0f;
    float rim_width_m = 0.0f;
    float drawn_width_m = 0.0f;  // by the tire controller; 0 without one
    float drawn_rim_radius_m = 0.0f;
    float contact_radius_m = 0.0f;
    float cylinder_radius_m = 0.0f;
    float cylinder_width_m = 0.0f;
    bool cylinder_owned = false;  // a clone of the vehicle's own, not the model's shared one
};

struct WheelSizesReport {
    std::vector<WheelSizeReport> wheels;
};

// A wheel on a page the scenario made unreadable is reported as not read.
WheelSizesReport wheel_sizes_report(const SimVehicle& vehicle);
std::string to_text(const WheelSizesReport& report);

}  // namespace vornsim
