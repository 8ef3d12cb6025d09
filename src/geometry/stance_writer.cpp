/*
 * Applies a stance to a bound vehicle in two phases. Once the target and the binding are verified,
 * phase 1 computes a plan per wheel from the game's current values and the binding's records;
 * phase 2 stores the plans and updates those records, on which the next plan builds. A full run
 * changes the wheel dimensions between the phases and refreshes the wheel contact at the end,
 * while a continuous run leaves both out. The in-place test runs phase 1 alone and compares its
 * plans with what the game holds.
 */
#include "geometry/stance_writer.h"

#include <cmath>
#include <exception>

#include "geometry/game_image.h"
#include "geometry/game_routines.h"
#include "geometry/wheel_dimensions.h"

namespace rakoda {
namespace {

constexpr const char* kInvalidTarget = "Invalid continuous stance target";
constexpr const char* kImageUnavailable = "Supported game image unavailable";
constexpr const char* kInvalidTranslation = "Invalid wheel translation";
constexpr const char* kHeightOffsetUnavailable = "Native height offset unavailable";
constexpr const char* kBasisBeyondLimits = "Physical wheel basis exceeds guarded limits";
constexpr const char* kInvalidBasisHeight = "Invalid wheel basis/height";
constexpr const char* kBasisChanged = "Wheel bind basis changed; geometry write refused";
constexpr const char* kBeyondBounds = "Adjustment exceeds guarded runtime bounds";
constexpr const char* kPositionReadFailed = "Wheel position read failed";
constexpr const char* kPositionWriteFailed = "Wheel position write failed";
constexpr const char* kBasisWriteFailed = "Wheel basis write failed";
constexpr const char* kRigRefreshFailed = "Wheel rig refresh failed";
constexpr const char* kSuspensionFailed = "Engine suspension setter failed";

// Limits on the working values, in their own units: millimetres for height and track, tenths of a
// degree for camber, so 150 stands for 15 degrees.
constexpr double kAxleTargetLimit = 200.0;
constexpr double kCamberTargetLimit = 150.0;
// Track is shared by the two wheels of an axle: a value of 20 moves each by 20 / 2000 = 0.01, in
// opposite directions.
constexpr double kTrackDivisor = 2000.0;
constexpr double kHeightDivisor = 1000.0;
constexpr float kPi = 3.1415927f;
constexpr float kAtBindXTolerance = 0.000001f;
constexpr float kBasisDriftTolerance = 0.00001f;
constexpr float kStoreThreshold = 0.0000001f;
constexpr float kXBound = 5.0f;
constexpr float kHeightOffsetBound = 1.0f;
constexpr std::uint8_t kRigRefreshBit = 0x08;

// What phase 1 computed for one wheel; phase 2 only stores it.
struct WheelPlan {
    float track_offset = 0.0f;   // S
    float x = 0.0f;              // H
    float height_offset = 0.0f;  // I
    Basis basis{};
    float current_x = 0.0f;  // G
    Basis current_basis{};
    float current_height_offset = 0.0f;

    // Phase 2 would store nothing for this wheel.
    bool in_place() const {
        // Mirrors the tests in store_wheel. The two must change together, or a wheel judged in
        // place could still need a store.
        return !(std::fabs(current_x - x) > kStoreThreshold) && basis == current_basis &&
               !(std::fabs(current_height_offset - height_offset) > kStoreThreshold);
    }
};

// The finite test is needed on its own, because a NaN would pass the comparison with the limit.
bool target_valid(const StanceWorkingValues& target) {
    for (std::size_t i = 0; i < target.values.size(); ++i) {
        const double limit =
            (i == kFrontCamber || i == kRearCamber) ? kCamberTargetLimit : kAxleTargetLimit;
        if (!std::isfinite(target[i]) || std::fabs(target[i]) > limit) return false;
    }
    return true;
}

// Turns the first and third component of each of the three rows and keeps the others. plan_wheel
// passes the bind basis and not the current one, so repeated applications do not add up.
Basis rotate_about_y(const Basis& basis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Basis out = basis;
    for (std::size_t row = 0; row < 3; ++row) {
        const float x = basis[row * 4], z = basis[row * 4 + 2];
        out[row * 4] = c * x + s * z;
        out[row * 4 + 2] = c * z - s * x;
    }
    return out;
}

// Each component may match either the last stored basis or the bind basis, so a pose that is back
// at its bind state is still accepted. The negated comparisons make a NaN count as drift.
bool basis_drifted(const Basis& current, const WheelBinding& e) {
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (!(std::fabs(current[i] - e.last_basis[i]) <= kBasisDriftTolerance) &&
            !(std::fabs(current[i] - e.bind_basis[i]) <= kBasisDriftTolerance))
            return true;
    }
    return false;
}

// The wheel's pose (the basis lies just before the translation X) and its suspension's height
// fields, each with one guarded read where it succeeds.
WheelObjectViews pose_and_heights(const WheelBinding& e) {
    // The binding keeps an absolute address, whereas the views take offsets from the start of
    // their object.
    const std::uint64_t translation = e.translation_address - e.wheel;
    WheelObjectViews views;
    views.wheel.emplace(e.wheel, translation - layout::kBasisSize, translation + sizeof(float));
    views.suspension.emplace(e.suspension, layout::kSuspensionHeightOffset,
                             layout::kSuspensionHeightReference + sizeof(float));
    return views;
}

// `views` cover at least what pose_and_heights covers: after a verification, the ones it read.
bool plan_wheel(std::size_t k, const WheelBinding& e, const StanceWorkingValues& target,
                const std::optional<LoftraHeights>& loftra, const WheelObjectViews& views,
                WheelPlan& plan, std::string& message) {
    const bool front = k < 2;
    const double height = target[front ? kFrontHeight : kRearHeight];
    const double camber = target[front ? kFrontCamber : kRearCamber];
    const double track = target[front ? kFrontTrack : kRearTrack];
    // Wheels with the side bit set move and tilt the opposite way, so one axle value acts
    // symmetrically on both sides.
    const float sign = e.side_bit != 0 ? -1.0f : 1.0f;

    const GameObjectView& wheel = *views.wheel;
    const GameObjectView& heights = *views.suspension;
    const std::uint64_t translation = e.translation_address - e.wheel;
    float& g = plan.current_x;
    if (!wheel.read(translation, g) || !std::isfinite(g)) {
        message = kInvalidTranslation;
        return false;
    }
    plan.track_offset = static_cast<float>(track / kTrackDivisor) * sign;
    // The offset applied earlier is taken out before the new one goes in. From a bind X of 0.8, a
    // track of 20 gives 0.8 + 0.01 = 0.81; a later track of 40 gives 0.81 + 0.02 - 0.01 = 0.82. A
    // wheel found at its bind X carries no earlier offset, whatever the record says, so nothing is
    // subtracted there.
    const float previous =
        std::fabs(g - e.bind_x) < kAtBindXTolerance ? 0.0f : e.applied_track_offset;
    plan.x = (plan.track_offset + g) - previous;

    plan.height_offset = static_cast<float>(height / kHeightDivisor) + e.bind_height_offset;
    // With Loftra heights the suspension's reference is subtracted, because set_engine_suspension
    // adds it again, and it so cancels out of the final height. Loftra 15, height -5, a bind
    // offset of 0.02 and a reference of 0.01 give 0.01 + 0.02 - 0.01 = 0.02. Heights of zero still
    // take this path; only an absent value skips it.
    if (loftra) {
        float reference = 0.0f;
        if (!heights.read(layout::kSuspensionHeightReference, reference) ||
            !std::isfinite(reference) || std::fabs(reference) > kHeightOffsetBound) {
            message = kHeightOffsetUnavailable;
            return false;
        }
        const double axle_loftra = (*loftra)[front ? 0 : 1];
        plan.height_offset = static_cast<float>((axle_loftra + height) / kHeightDivisor) +
                             e.bind_height_offset - reference;
    }

    // Zero camber takes the bind basis as it is, without passing it through the rotation's
    // rounding.
    if (camber == 0.0) {
        plan.basis = e.bind_basis;
    } else {
        // Tenths of a degree become radians: a camber of 10 gives 10 * pi / 1800, about 0.01745,
        // which is one degree.
        const float angle = (static_cast<float>(camber) * sign * kPi) / 1800.0f;
        plan.basis = rotate_about_y(e.bind_basis, angle);
    }
    if (!basis_within_limits(plan.basis)) {
        message = kBasisBeyondLimits;
        return false;
    }

    // What the game holds now: the drift test below needs the basis, and phase 2 compares both
    // values with the plan to decide what to store.
    if (!wheel.read(translation - layout::kBasisSize, plan.current_basis) ||
        !basis_within_limits(plan.current_basis) ||
        !heights.read(layout::kSuspensionHeightOffset, plan.current_height_offset)) {
        message = kInvalidBasisHeight;
        return false;
    }
    if (basis_drifted(plan.current_basis, e)) {
        message = kBasisChanged;
        return false;
    }
    // The last gate before the plan counts as usable. Both tests refuse a NaN, the second through
    // its negated comparison.
    if (!std::isfinite(plan.x) || std::fabs(plan.x) > kXBound ||
        !(std::fabs(plan.height_offset) <= kHeightOffsetBound)) {
        message = kBeyondBounds;
        return false;
    }
    return true;
}

bool store_wheel(std::uint64_t image_base, WheelBinding& e, const WheelPlan& plan, bool continuous,
                 std::string& message) {
    // X is read again instead of taken from the plan, since in a full run the dimension step lies
    // between planning and storing.
    float current_x = 0.0f;
    if (!read_game_value(e.translation_address, current_x)) {
        message = kPositionReadFailed;
        return false;
    }
    bool moved = false;
    if (std::fabs(current_x - plan.x) > kStoreThreshold) {
        if (!store_game_f32(e.translation_address, plan.x)) {
            message = kPositionWriteFailed;
            return false;
        }
        // Recorded only after the store succeeded. The next plan subtracts this value from the X
        // it finds, so it must describe what is really in the game.
        e.applied_track_offset = plan.track_offset;
        moved = true;
    }
    // This also holds when nothing was stored, as the wheel is then within the threshold of the
    // planned X.
    e.last_x = plan.x;

    bool basis_differs = false;
    // An exact comparison, without a tolerance: a difference in any component stores the whole
    // basis.
    for (std::size_t i = 0; i < plan.basis.size(); ++i)
        if (!(plan.basis[i] == plan.current_basis[i])) basis_differs = true;
    if (basis_differs) {
        if (!store_game_basis(e.translation_address - layout::kBasisSize, plan.basis)) {
            message = kBasisWriteFailed;
            return false;
        }
        e.last_basis = plan.basis;
    }
    if (basis_differs || moved) {
        // Marked before the rig refresh is tried, so the flag stays in the record even if that
        // fails. A continuous run ends without a contact refresh and leaves the flag alone.
        if (!continuous) e.dimensions.refresh_pending = 1;
        if (!or_game_byte(e.wheel + layout::kWheelRigRefresh, kRigRefreshBit)) {
            message = kRigRefreshFailed;
            return false;
        }
    }

    if (std::fabs(plan.current_height_offset - plan.height_offset) > kStoreThreshold) {
        if (set_engine_suspension(image_base, e.wheel, e.suspension, plan.height_offset)) {
            e.last_height_offset = plan.height_offset;
        } else {
            // The setter may fail after the offset itself has changed. The record takes over what
            // is there now, because verify_binding later compares the suspension with it and would
            // otherwise refuse the wheel.
            float now = 0.0f;
            if (read_game_value(e.suspension + layout::kSuspensionHeightOffset, now) &&
                std::isfinite(now))
                e.last_height_offset = now;
            message = kSuspensionFailed;
            return false;
        }
    }
    return true;
}

WheelPointers wheel_pointers(const StanceBinding& binding) {
    WheelPointers wheels{};
    for (std::size_t k = 0; k < 4; ++k) wheels[k] = binding.wheels[k].wheel;
    return wheels;
}

// The backend works on a copy of the records, stored back whatever the outcome, so that a flag
// set by a failed run is seen by the next one.
template <typename Step>
bool with_dimension_records(StanceBinding& binding, Step step) {
    DimensionRecords records;
    for (std::size_t k = 0; k < 4; ++k) records[k] = binding.wheels[k].dimensions;
    const bool ok = step(records);
    for (std::size_t k = 0; k < 4; ++k) binding.wheels[k].dimensions = records[k];
    return ok;
}

bool run_wheel_dimensions(const DimensionRoutines& routines, StanceBinding& binding,
                          const StanceSettings& s, const BindingViews& verified,
                          std::string& message) {
    // Wheels 0 and 1 are the front axle, 2 and 3 the rear, the same order that plan_wheel relies
    // on.
    const WheelPercents diameters = {s.front_wheel_diameter_percent, s.front_wheel_diameter_percent,
                                     s.rear_wheel_diameter_percent, s.rear_wheel_diameter_percent};
    const WheelPercents widths = {s.front_wheel_width_percent, s.front_wheel_width_percent,
                                  s.rear_wheel_width_percent, s.rear_wheel_width_percent};
    return with_dimension_records(binding, [&](DimensionRecords& records) {
        return apply_wheel_dimensions(routines, binding.capture.vehicle, binding.capture.wheel_set,
                                      wheel_pointers(binding), records, diameters, widths, message,
                                      &verified);
    });
}

bool run_contact_refresh(const DimensionRoutines& routines, StanceBinding& binding,
                         std::string& message) {
    // The records handed over carry the refresh_pending flags that store_wheel set in this run, so
    // this step has to follow the stores.
    return with_dimension_records(binding, [&](DimensionRecords& records) {
        return refresh_wheel_contact(routines, binding.capture.vehicle, binding.capture.wheel_set,
                                     wheel_pointers(binding), records, message);
    });
}

bool write_geometry(StanceBinding& binding, const StanceSettings& settings,
                    const std::optional<StanceWorkingValues>& given,
                    const std::optional<LoftraHeights>& loftra, bool continuous,
                    const VehicleCapture* current, std::string& message) {
    // The settings are checked even when a target is given, since a full run still takes the wheel
    // percentages from them.
    check_stance_bounds(settings);
    const StanceWorkingValues target = given ? *given : to_working_values(settings);
    if (!target_valid(target)) {
        message = kInvalidTarget;
        return false;
    }
    const std::optional<std::uint64_t> base = find_game_image();
    if (!base) {
        message = kImageUnavailable;
        return false;
    }
    // The verification's capture takes the base just found, and phase 1 and the dimension
    // checks read the wheel and suspension objects as the verification read them: nothing is
    // written before phase 1 is done.
    BindingViews views;
    if (!verify_binding(binding, message, &views, base, current)) return false;

    // All four plans must succeed before anything is written; a refusal on the last wheel leaves
    // the first three untouched.
    std::array<WheelPlan, 4> plans;
    for (std::size_t k = 0; k < 4; ++k)
        if (!plan_wheel(k, binding.wheels[k], target, loftra, views.wheels[k], plans[k], message))
            return false;

    const DimensionRoutines routines = make_dimension_routines(*base);
    if (!continuous && !run_wheel_dimensions(routines, binding, settings, views, message))
        return false;

    // A failure here ends the run with the earlier wheels already stored. Their records were
    // updated along with the stores, so the next run starts from the real state.
    for (std::size_t k = 0; k < 4; ++k)
        if (!store_wheel(*base, binding.wheels[k], plans[k], continuous, message)) return false;
    if (continuous) return true;
    return run_contact_refresh(routines, binding, message);
}

}  // namespace

// Turns exceptions into a false return. A standard exception supplies the message; for any other
// the message stays as it was.
bool write_stance_geometry(StanceBinding& binding, StanceSettings settings,
                           const std::optional<StanceWorkingValues>& target,
                           const std::optional<LoftraHeights>& loftra_heights, bool continuous,
                           std::string& message, const VehicleCapture* current) {
    try {
        return write_geometry(binding, settings, target, loftra_heights, continuous, current,
                              message);
    } catch (const std::exception& error) {
        message = error.what();
        return false;
    } catch (...) {
        return false;
    }
}

bool stance_in_place(const StanceBinding& binding, const StanceSettings& settings,
                     const StanceWorkingValues& target, const LoftraHeights& loftra_heights) {
    try {
        if (binding.bound == 0 || !target_valid(target)) return false;
        check_stance_bounds(settings);
        std::string message;
        // Each wheel is read anew and planned as apply_stance_with_target plans it with `full`
        // false, so the reference is subtracted here too. The first wheel that cannot be planned
        // or would need a store settles the answer.
        for (std::size_t k = 0; k < 4; ++k) {
            WheelPlan plan;
            const WheelBinding& e = binding.wheels[k];
            if (!plan_wheel(k, e, target, loftra_heights, pose_and_heights(e), plan, message) ||
                !plan.in_place())
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Without Loftra heights the plan does not subtract the suspension's reference, unlike in the form
// below.
bool apply_stance(StanceBinding& binding, const StanceSettings& settings, std::string& message) {
    return write_stance_geometry(binding, settings, std::nullopt, std::nullopt, false, message);
}

bool apply_stance_with_target(StanceBinding& binding, const StanceSettings& settings,
                              const std::optional<StanceWorkingValues>& target,
                              const LoftraHeights& loftra_heights, bool full,
                              std::string& message) {
    return write_stance_geometry(binding, settings, target, loftra_heights, !full, message);
}

bool apply_stance_continuous(StanceBinding& binding, const StanceSettings& settings,
                             const std::optional<StanceWorkingValues>& target,
                             std::string& message) {
    return write_stance_geometry(binding, settings, target, std::nullopt, true, message);
}

bool set_engine_suspension(std::uint64_t image_base, std::uint64_t wheel, std::uint64_t suspension,
                           float height_offset) {
    // The offset goes in first. Any later failure returns false with this call already made, so
    // false does not mean that nothing changed.
    if (!call_game_word_real(image_base, rva::kSetSuspensionOffset, suspension, height_offset))
        return false;
    const GameObjectView fields(suspension, layout::kSuspensionStrut,
                                layout::kSuspensionHeightReference + sizeof(float));
    // Created after the setter call, so that the height is built from values read after it.
    std::uint64_t strut = 0;
    float strut_base = 0.0f, reference = 0.0f;
    if (!fields.read(layout::kSuspensionStrut, strut) || strut == 0 ||
        !read_game_value(strut + layout::kStrutBaseHeight, strut_base) ||
        !fields.read(layout::kSuspensionHeightReference, reference))
        return false;
    // For example, a strut base of 0.3, an offset of 0.02 and a reference of 0.01 give 0.33. A sum
    // that is not finite never reaches the game's routine.
    const float height = (strut_base + height_offset) + reference;
    if (!std::isfinite(height)) return false;
    return call_game_word_real(image_base, rva::kApplySuspensionHeight, wheel + layout::kWheelRig,
                               height);
}

}  // namespace rakoda
