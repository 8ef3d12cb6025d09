/*
 * Checks a whole settings record without changing it and throws at the first value out of range,
 * so a normal return means that every check passed.
 */
#include "loftra/loftra_settings.h"

#include <cmath>
#include <stdexcept>

namespace rakoda {
namespace {

bool outside(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value < low || value > high;
}

bool preset_within_bounds(const LoftraPreset& preset) {
    for (std::size_t k = 0; k < 6; ++k) {
        // The two camber entries are limited in tenths, the other four in millimetres; a value
        // equal to its limit passes.
        const double limit =
            (k == kFrontCamber || k == kRearCamber) ? kCamberLimitTenths : kAxleLimitMm;
        const double v = preset.values[k];
        // NaN compares false with any limit, so the size test alone would let it through.
        if (!std::isfinite(v) || std::fabs(v) > limit) return false;
    }
    return true;
}

}  // namespace

void validate_loftra_settings(const LoftraSettings& s) {
    // Both ends are allowed: 250 passes, 249 throws.
    if (outside(s.duration_ms, 250, 10000) || outside(s.moving, 0, 2) || outside(s.stopped, 0, 2) ||
        outside(s.parked, -1, 2) || outside(s.order, 0, 2))
        throw std::invalid_argument("Invalid Loftra settings");
    // Empty slots too: their values are published and may be stored later.
    for (const LoftraPreset& preset : s.presets)
        if (!preset_within_bounds(preset))
            throw std::invalid_argument("Loftra preset outside stance bounds");
    if (outside(s.native_front_mm, -1000, 1000) || outside(s.native_rear_mm, -1000, 1000))
        throw std::invalid_argument("Invalid native height reference");
}

}  // namespace rakoda
