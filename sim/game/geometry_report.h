#pragma once
// What a user would see of a vehicle's stance: per wheel, its lateral position, its camber and
// its suspension height offset.

#include <array>
#include <string>
#include <vector>

namespace vornsim {

struct WheelReport {
    // False when a page under the wheel's pose or suspension could not be read; the values
    // below are then zero.
    bool read = true;
    float x_m = 0.0f;
    // Rotation of the pose basis about the forward axis, as the game holds it; the sign flips
    // between the sides.
    float roll_deg = 0.0f;
    float height_offset_m = 0.0f;
    // The current pose basis: three rows of x, y, z, w.
    std::array<float, 12> basis{};
};

struct VehicleReport {
    std::vector<WheelReport> wheels;

    // Every wheel was read.
    bool whole() const {
        for (const WheelReport& w : wheels)
            if (!w.read) return false;
        return true;
    }
};

std::string to_text(const VehicleReport& report);

}  // namespace vornsim
