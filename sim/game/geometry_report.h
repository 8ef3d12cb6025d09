#pragma once
// What a user would see of a vehicle's stance: per wheel, its lateral position, its camber and
// its suspension height offset.

#include <string>
#include <vector>

namespace vornsim {

struct WheelReport {
    float x_m = 0.0f;
    float camber_deg = 0.0f;  // turn of the pose basis about the vertical axis
    float height_offset_m = 0.0f;
};

struct VehicleReport {
    std::vector<WheelReport> wheels;
};

std::string to_text(const VehicleReport& report);

}  // namespace vornsim
