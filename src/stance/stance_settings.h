#pragma once
// How one vehicle stands: the ten user settings, their bounds, and the six-value form the
// geometry writer and the air-suspension motion work on.

#include <array>
#include <cstdint>
#include <string>

namespace rakoda {

struct StanceSettings {
    std::int32_t front_height_mm = 0;
    std::int32_t rear_height_mm = 0;
    std::int32_t front_track_width_mm = 0;
    std::int32_t rear_track_width_mm = 0;
    std::int32_t front_camber_tenths = 0;
    std::int32_t rear_camber_tenths = 0;
    std::int32_t front_wheel_diameter_percent = 100;
    std::int32_t rear_wheel_diameter_percent = 100;
    std::int32_t front_wheel_width_percent = 100;
    std::int32_t rear_wheel_width_percent = 100;

    friend bool operator==(const StanceSettings&, const StanceSettings&) = default;
};

inline constexpr std::int32_t kAxleLimitMm = 200;
inline constexpr std::int32_t kCamberLimitTenths = 150;
inline constexpr std::int32_t kDiameterMinPercent = 75;
inline constexpr std::int32_t kDiameterMaxPercent = 120;
inline constexpr std::int32_t kWidthMinPercent = 75;
inline constexpr std::int32_t kWidthMaxPercent = 150;

// Front height, front camber, front track width, rear height, rear camber, rear track width.
struct StanceWorkingValues {
    std::array<double, 6> values{};

    double& operator[](std::size_t i) { return values[i]; }
    double operator[](std::size_t i) const { return values[i]; }
    friend bool operator==(const StanceWorkingValues&, const StanceWorkingValues&) = default;
};

enum WorkingIndex : std::size_t {
    kFrontHeight = 0,
    kFrontCamber = 1,
    kFrontTrack = 2,
    kRearHeight = 3,
    kRearCamber = 4,
    kRearTrack = 5,
};

struct VehicleKey {
    std::uint64_t model = 0;
    std::string plate;

    friend bool operator==(const VehicleKey&, const VehicleKey&) = default;
};

// Throws std::invalid_argument naming the first group that is out of bounds.
void check_stance_bounds(const StanceSettings& settings);

StanceWorkingValues to_working_values(const StanceSettings& settings);

// Non-finite values become 0, the rest are clamped and rounded half away from zero; the wheel
// fields come from `settings`.
StanceSettings from_working_values(const StanceWorkingValues& working,
                                   const StanceSettings& settings);

}  // namespace rakoda
