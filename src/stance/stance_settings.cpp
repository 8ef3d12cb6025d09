/*
 * Checks the ten settings against their limits and converts six of them to and from the doubles
 * used for motion. Both conversions walk the same table of member pointers, which fixes which
 * setting sits at which index. The four wheel percentages have no working value and pass around
 * the conversion.
 */
#include "stance/stance_settings.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace rakoda {
namespace {

// Both bounds are inclusive: 200 mm passes and 201 mm does not.
bool outside(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value < low || value > high;
}

// Member pointers in working-value order.
constexpr std::array<std::int32_t StanceSettings::*, 6> kWorkingFields = {
    &StanceSettings::front_height_mm,      &StanceSettings::front_camber_tenths,
    &StanceSettings::front_track_width_mm, &StanceSettings::rear_height_mm,
    &StanceSettings::rear_camber_tenths,   &StanceSettings::rear_track_width_mm,
};

bool is_camber(std::size_t index) {
    return index == kFrontCamber || index == kRearCamber;
}

}  // namespace

// Checks by group and throws at the first failure, so with a bad height and a bad camber just the
// axle message is seen. Nothing is clamped or altered here.
void check_stance_bounds(const StanceSettings& s) {
    for (std::int32_t v :
         {s.front_height_mm, s.rear_height_mm, s.front_track_width_mm, s.rear_track_width_mm}) {
        if (outside(v, -kAxleLimitMm, kAxleLimitMm))
            throw std::invalid_argument("Profile axle adjustment outside -200..200 mm");
    }
    for (std::int32_t v : {s.front_camber_tenths, s.rear_camber_tenths}) {
        if (outside(v, -kCamberLimitTenths, kCamberLimitTenths))
            throw std::invalid_argument("Profile camber outside -15..15 degrees");
    }
    for (std::int32_t v : {s.front_wheel_diameter_percent, s.rear_wheel_diameter_percent}) {
        if (outside(v, kDiameterMinPercent, kDiameterMaxPercent))
            throw std::invalid_argument("Profile wheel diameter outside 75..120 percent");
    }
    for (std::int32_t v : {s.front_wheel_width_percent, s.rear_wheel_width_percent}) {
        if (outside(v, kWidthMinPercent, kWidthMaxPercent))
            throw std::invalid_argument("Profile wheel width outside 75..150 percent");
    }
}

// The order differs from the struct's: a front camber of -25 tenths becomes -25.0 at index 1,
// before the front track width.
StanceWorkingValues to_working_values(const StanceSettings& settings) {
    StanceWorkingValues w;
    for (std::size_t i = 0; i < kWorkingFields.size(); ++i)
        w[i] = static_cast<double>(settings.*kWorkingFields[i]);
    return w;
}

StanceSettings from_working_values(const StanceWorkingValues& working,
                                   const StanceSettings& settings) {
    // Starting from a copy carries the wheel percentages over; the loop then overwrites the other
    // six fields.
    StanceSettings out = settings;
    for (std::size_t i = 0; i < kWorkingFields.size(); ++i) {
        double v = working[i];
        // Must precede the clamp: NaN would pass through std::clamp unchanged, and casting it to
        // an integer is undefined.
        if (!std::isfinite(v)) {
            v = 0.0;
        } else {
            const double limit = is_camber(i) ? kCamberLimitTenths : kAxleLimitMm;
            // A height of 212.4 is cut to 200, and a camber of -0.5 tenths becomes -1. The limits
            // are whole numbers, so rounding after the clamp cannot leave the range.
            v = std::round(std::clamp(v, -limit, limit));  // std::round: halves away from zero
        }
        out.*kWorkingFields[i] = static_cast<std::int32_t>(v);
    }
    return out;
}

}  // namespace rakoda
