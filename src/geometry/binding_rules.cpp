/*
 * Range checks that decide whether a wheel's basis or dimensions can be used; a NaN or an infinity
 * fails each of them.
 */
#include <cmath>

#include "geometry/wheel_binding.h"

namespace rakoda {

bool basis_within_limits(const Basis& basis) {
    for (float v : basis)
        if (!std::isfinite(v) || std::fabs(v) > 5.0f) return false;
    for (std::size_t row = 0; row < 3; ++row) {
        const float x = basis[row * 4], y = basis[row * 4 + 1], z = basis[row * 4 + 2];
        // This is the squared length, so the limits below allow rows from 0.25 to 4 long.
        const float length = 0.0f + x * x + y * y + z * z;
        if (length < 0.0625f || length > 16.0f) return false;
    }
    return true;
}

bool native_dimensions_valid(const NativeDimensions& n) {
    for (float v : n)
        if (!std::isfinite(v)) return false;
    const float radius = n[0], rim_radius = n[1], width = n[2], rim_width = n[3];
    // A rim as large as the wheel passes, and so does a rim width of zero.
    return radius > 0.05f && radius < 2.0f && rim_radius > 0.025f && radius >= rim_radius &&
           width > 0.01f && width < 2.0f && rim_width >= 0.0f && rim_width < 2.0f;
}

bool auxiliary_dimensions_valid(const AuxiliaryDimensions& x) {
    for (float v : x)
        if (!std::isfinite(v) || v <= 0.0f || v > 4.0f) return false;
    return true;
}

}  // namespace rakoda
