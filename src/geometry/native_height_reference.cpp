/*
 * Reads the height reference of the four suspensions and reduces it to one whole-millimetre figure
 * per axle. A reading counts only while the suspension still names the captured vehicle as its
 * owner, and the outputs are written only after all checks have passed.
 */
#include <cmath>

#include "geometry/wheel_binding.h"

namespace rakoda {
namespace {

constexpr const char* kNoBinding = "No suspension binding";
constexpr const char* kUnavailable = "Native height reference unavailable";
constexpr const char* kSidesDiffer = "Native left/right height references differ";

constexpr float kPairTolerance = 0.001f;

// The pair mean in millimetres, rounded half away from zero.
std::int32_t pair_mean_mm(float left, float right) {
    // Times 500 is the half for the mean and 1000 for millimetres: 0.0500 and 0.0506 give 50.3, so
    // 50.
    return static_cast<std::int32_t>(std::round((static_cast<double>(left) + right) * 500.0));
}

}  // namespace

bool read_native_height_reference(const StanceBinding& b, std::int32_t& front_mm,
                                  std::int32_t& rear_mm, std::string& message) {
    if (b.bound == 0) {
        message = kNoBinding;
        return false;
    }
    float h[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint64_t suspension = b.wheels[i].suspension;
        std::uint64_t owner = 0;
        if (!read_game_value(suspension + layout::kSuspensionOwner, owner) ||
            owner != b.capture.vehicle ||
            !read_game_value(suspension + layout::kSuspensionHeightReference, h[i]) ||
            !std::isfinite(h[i]) || std::fabs(h[i]) > 1.0f) {
            message = kUnavailable;
            return false;
        }
    }
    // Wheels 0 and 1 are the front pair, 2 and 3 the rear pair.
    if (std::fabs(h[0] - h[1]) > kPairTolerance || std::fabs(h[2] - h[3]) > kPairTolerance) {
        message = kSidesDiffer;
        return false;
    }
    front_mm = pair_mean_mm(h[0], h[1]);
    rear_mm = pair_mean_mm(h[2], h[3]);
    return true;
}

}  // namespace rakoda
