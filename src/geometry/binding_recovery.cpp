/*
 * Rebinds a vehicle while keeping the values recorded when it was first bound. recover_binding
 * checks the identity, builds a fresh binding from the capture, then has carry_wheel and
 * carry_dimension_bind_values move the old bind-time values into it wheel by wheel. The caller's
 * binding is replaced only after all four wheels succeed, so a failure leaves it as it was.
 */
#include <cmath>
#include <exception>

#include "geometry/wheel_binding.h"
#include "store/vehicle_key.h"

namespace rakoda {
namespace {

constexpr const char* kReplacedIdentity = "Cannot recover a replaced vehicle identity";
constexpr const char* kUnknownOverride =
    "Unknown live suspension/orientation override; recovery deferred";

constexpr float kCarryTolerance = 0.00001f;
constexpr float kDimensionTolerance = 0.000001f;

// A NaN on either side compares false, so it never counts as near.
bool near(float a, float b, float tolerance) {
    return std::fabs(a - b) <= tolerance;
}

bool basis_near(const Basis& a, const Basis& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!near(a[i], b[i], kCarryTolerance)) return false;
    return true;
}

bool same_identity(const StanceBinding& b, const VehicleCapture& c) {
    if (b.bound == 0 || !(b.capture.ref == c.ref) || b.capture.vehicle != c.vehicle) return false;
    try {
        return normalize_vehicle_key(VehicleKey{b.capture.model, b.capture.plate}) ==
               normalize_vehicle_key(VehicleKey{c.model, c.plate});
    } catch (const std::exception&) {
        // A key that cannot be normalized counts as a different vehicle, so the exception never
        // leaves the recovery.
        return false;
    }
}

// Carries the old wheel's bind-time values into the freshly bound one; false when the live
// values are neither what was bound nor what was last written.
bool carry_wheel(const WheelBinding& o, WheelBinding& w) {
    const bool same_suspension = o.suspension == w.suspension && o.strut == w.strut;
    const bool height_known = near(w.bind_height_offset, o.bind_height_offset, kCarryTolerance) ||
                              near(w.bind_height_offset, o.last_height_offset, kCarryTolerance);
    const bool basis_known =
        basis_near(w.bind_basis, o.bind_basis) || basis_near(w.bind_basis, o.last_basis);
    const bool same_translation = o.translation_address == w.translation_address;
    // An unrecognised height or basis is refused only while the objects holding it are unchanged.
    // On a new suspension, strut or translation address it is accepted, and the freshly bound
    // value stays as the bind value.
    if ((same_suspension && !height_known) || (same_translation && !basis_known)) return false;
    if (height_known) w.bind_height_offset = o.bind_height_offset;
    if (basis_known) w.bind_basis = o.bind_basis;
    // With an old bind x of 0.80 and a last written x of 0.85, a live 0.80 clears the track
    // offset, while a live 0.85 restores 0.80 with the old offset. On the same translation address
    // any other x is handled like 0.85.
    if (near(w.bind_x, o.bind_x, kCarryTolerance)) {
        w.bind_x = o.bind_x;
        w.applied_track_offset = 0.0f;
    } else if (near(w.bind_x, o.last_x, kCarryTolerance) || same_translation) {
        w.bind_x = o.bind_x;
        w.applied_track_offset = o.applied_track_offset;
    }
    return carry_dimension_bind_values(o.dimensions, w.dimensions);
}

}  // namespace

bool carry_dimension_bind_values(const WheelDimensionRecord& o, WheelDimensionRecord& n) {
    if (!native_dimensions_valid(n.bind_native) || !auxiliary_dimensions_valid(n.bind_auxiliary))
        return false;
    bool differs_from_live = false;
    const auto carry = [&](const auto& old_bind, const auto& old_last, auto& new_bind,
                           const auto& new_last) {
        for (std::size_t i = 0; i < 4; ++i) {
            // Either old value leads back to the old bind: with bind 0.30 and last 0.35, a new
            // bind of 0.35 becomes 0.30. If new_last is 0.35, the next test then sees a difference
            // and asks for a refresh.
            if (near(new_bind[i], old_bind[i], kDimensionTolerance) ||
                near(new_bind[i], old_last[i], kDimensionTolerance))
                new_bind[i] = old_bind[i];
            if (!near(new_bind[i], new_last[i], kDimensionTolerance)) differs_from_live = true;
        }
    };
    carry(o.bind_native, o.last_native, n.bind_native, n.last_native);
    carry(o.bind_auxiliary, o.last_auxiliary, n.bind_auxiliary, n.last_auxiliary);
    n.refresh_pending = (o.refresh_pending != 0 || differs_from_live) ? 1 : 0;
    n.collision_retry = o.collision_retry;
    // Checked again because elements are carried one by one, so a mix of old and new values could
    // break a rule between them, such as radius against rim radius.
    return native_dimensions_valid(n.bind_native) && auxiliary_dimensions_valid(n.bind_auxiliary);
}

bool recover_binding(StanceBinding& binding, const VehicleCapture& capture, std::string& message) {
    if (!same_identity(binding, capture)) {
        message = kReplacedIdentity;
        return false;
    }
    StanceBinding fresh;
    if (!bind_vehicle(capture, fresh, message)) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!carry_wheel(binding.wheels[i], fresh.wheels[i])) {
            message = kUnknownOverride;
            return false;
        }
    }
    binding = std::move(fresh);
    return true;
}

}  // namespace rakoda
