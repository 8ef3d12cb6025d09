/*
 * Resizes the four wheels of one vehicle from percentages of the dimensions recorded at bind time.
 * apply_wheel_dimensions plans and checks first, then writes the wheels, then the collision
 * cylinders, then the render meshes, so a refused check leaves the wheels as they were. The
 * records carry state from one run to the next: the last sizes tell the plugin's own writes from
 * changes made elsewhere, while refresh_pending and collision_retry mark work still owed.
 * refresh_wheel_contact is a separate, later step that settles the pending refresh.
 */
#include "geometry/wheel_dimensions.h"

#include <cmath>
#include <optional>

#include "geometry/dimension_counters.h"
#include "geometry/game_memory.h"
#include "geometry/game_routines.h"
#include "geometry/render_controllers.h"

namespace rakoda {
namespace {

constexpr const char* kInvalid = "Invalid wheel dimensions/owner";
constexpr const char* kModShopChanged = "Mod Shop wheel dimensions changed; rebinding required";
constexpr const char* kWaitingControllers = "Waiting for native tire/rim render controllers";
constexpr const char* kContactUnavailable = "Wheel contact/suspension ownership unavailable";
constexpr const char* kCollisionUnavailable = "Owned wheel cylinder collision unavailable";
constexpr const char* kSetterFailed = "Native dimension setter failed";
constexpr const char* kReadbackDiffers =
    "Native dimension readback differs from requested dimensions";
constexpr const char* kMeshRefreshFailed = "Native tire/rim mesh refresh failed";
constexpr const char* kContactRefreshFailed = "Native wheel contact refresh failed";

// Element 3 of the native dimensions: 0x1290 + 3 * 4 = 0x129C. It is stored directly, beside the
// setters that take the other three.
constexpr std::uint64_t kWheelRimWidth = 0x129C;
constexpr std::uint64_t kWheelSetOwner = 0x08;
constexpr std::uint64_t kWheelSetSuspensionCount = 0x64;
constexpr std::uint64_t kWheelSetSuspensions = 0x68;
constexpr std::uint64_t kWheelSetWheels = 0x98;
// The low four bits of the set's owner word are masked off before it is compared with the vehicle:
// a word ending in 0x43 is compared as 0x40.
constexpr std::uint64_t kOwnerTagBits = 0xF;
// Bounds both the accepted count and the fixed array it is read into, so a larger count from game
// memory is refused before the copy.
constexpr std::uint32_t kMaxSuspensions = 32;
constexpr float kTolerance = 0.000001f;

// Four values each within the tolerance of the other four.
bool all_near(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    // The negated comparison makes a NaN on either side count as different; testing for a
    // difference above the tolerance would let it pass as equal.
    for (std::size_t i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - b[i]) <= kTolerance)) return false;
    return true;
}

// One past the last float: 0x12A4 + 4 = 0x12A8.
constexpr std::uint64_t kDimensionFieldsEnd = layout::kWheelAuxiliary[3] + sizeof(float);

// The wheel's fields from its owner to the last auxiliary dimension: what the checks read.
GameObjectView checked_fields(std::uint64_t wheel) {
    // The range also holds the render id at 0x11A4, which apply_wheel_dimensions later reads
    // through the same view.
    return GameObjectView(wheel, layout::kWheelOwner, kDimensionFieldsEnd);
}

// The native dimensions lie between the first three auxiliary ones and the fourth.
GameObjectView dimension_fields(std::uint64_t wheel) {
    return GameObjectView(wheel, layout::kWheelAuxiliary[0], kDimensionFieldsEnd);
}

bool read_native(const GameObjectView& wheel, NativeDimensions& out) {
    return wheel.read(layout::kWheelNative, out);
}

// After a failure the output may hold the values read before it, so it is usable only when this
// returns true.
bool read_auxiliary(const GameObjectView& wheel, AuxiliaryDimensions& out) {
    for (std::size_t i = 0; i < 4; ++i)
        if (!wheel.read(layout::kWheelAuxiliary[i], out[i])) return false;
    return true;
}

// Always returns false, so a check can report and leave in one statement. With counted false the
// refusal stays out of the dimension_invalid counter.
bool fail(std::string& message, const char* text, bool counted) {
    message = text;
    if (counted) ++dimension_counters().dimension_invalid;
    return false;
}

// What one wheel holds now and what it is asked to hold.
struct WheelSizePlan {
    NativeDimensions current_native{};
    AuxiliaryDimensions current_auxiliary{};
    NativeDimensions native{};
    AuxiliaryDimensions auxiliary{};
    // Set when either current group differs from its requested group by more than the tolerance.
    bool write_needed = false;
};

// After a setter fault the wheel may hold part of the new size; recording what it holds lets
// the next run recognise the plugin's own write instead of taking it for the Mod Shop's.
void record_partial_write(std::uint64_t wheel, WheelDimensionRecord& record) {
    NativeDimensions native{};
    AuxiliaryDimensions auxiliary{};
    const GameObjectView now = dimension_fields(wheel);
    // Both groups must be readable and valid before either is recorded; otherwise the record keeps
    // its earlier values.
    if (read_native(now, native) && native_dimensions_valid(native) &&
        read_auxiliary(now, auxiliary) && auxiliary_dimensions_valid(auxiliary)) {
        record.last_native = native;
        record.last_auxiliary = auxiliary;
    }
}

}  // namespace

bool request_dimensions(const WheelDimensionRecord& record, std::int32_t diameter_percent,
                        std::int32_t width_percent, NativeDimensions& native,
                        AuxiliaryDimensions& auxiliary) {
    // The limits are inclusive: a diameter of 75 or 120 passes, 121 does not. Width may go up to
    // 150.
    if (diameter_percent < 75 || diameter_percent > 120 || width_percent < 75 ||
        width_percent > 150)
        return false;
    if (!native_dimensions_valid(record.bind_native) ||
        !auxiliary_dimensions_valid(record.bind_auxiliary))
        return false;
    const float p = static_cast<float>(diameter_percent) / 100.0f;
    const float q = static_cast<float>(width_percent) / 100.0f;
    // Scaling starts from the bind values and not from what the wheel holds now, so repeated runs
    // do not compound: a bind radius of 0.35 at 120 percent gives about 0.42 each time.
    const NativeDimensions& n = record.bind_native;
    const AuxiliaryDimensions& x = record.bind_auxiliary;
    native = {n[0] * p, n[1] * p, n[2] * q, n[3] * q};
    // Only the third auxiliary value follows the width. Diameter 110 and width 80 turn {1, 1, 1,
    // 1} into about {1.1, 1.1, 0.8, 1.1}.
    auxiliary = {x[0] * p, x[1] * p, x[2] * q, x[3] * p};
    // The outputs are already assigned here, so on false they may hold rejected sizes and must not
    // be used.
    return native_dimensions_valid(native) && auxiliary_dimensions_valid(auxiliary);
}

bool write_native_dimensions(const DimensionRoutines& routines, std::uint64_t wheel,
                             const NativeDimensions& native, const AuxiliaryDimensions& auxiliary) {
    // The chain stops at the first failure, which can leave the radii new and the widths old. The
    // caller then records what the wheel really holds.
    if (!call_game_word_real_real(routines[dimension_slot::kSetWheelRadii], 0, wheel, native[0],
                                  native[1]) ||
        !call_game_word_real_word(routines[dimension_slot::kSetWheelWidth], 0, wheel, native[2],
                                  0) ||
        !store_game_f32(wheel + kWheelRimWidth, native[3]))
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (!store_game_f32(wheel + layout::kWheelAuxiliary[i], auxiliary[i])) return false;
    return true;
}

bool check_contact_ownership(std::uint64_t wheel_set, std::uint64_t vehicle,
                             const WheelPointers& wheels) {
    // One view from 0x08 to 0xA0 covers the owner, both counts and both array pointers.
    const GameObjectView set(wheel_set, kWheelSetOwner, kWheelSetWheels + sizeof(std::uint64_t));
    std::uint64_t owner = 0, suspensions = 0, wheel_array = 0;
    std::uint32_t wheel_count = 0, suspension_count = 0;
    if (!set.read(kWheelSetOwner, owner) || (owner & ~kOwnerTagBits) != vehicle) return false;
    if (!set.read(layout::kWheelSetWheelCount, wheel_count) || wheel_count != 4) return false;
    if (!set.read(kWheelSetWheels, wheel_array) || wheel_array == 0) return false;
    if (!set.read(kWheelSetSuspensionCount, suspension_count) || suspension_count < 1 ||
        suspension_count > kMaxSuspensions)
        return false;
    if (!set.read(kWheelSetSuspensions, suspensions) || suspensions == 0) return false;

    std::array<std::uint64_t, kMaxSuspensions> listed{};
    if (!read_game_memory(suspensions, listed.data(), suspension_count * sizeof(std::uint64_t)))
        return false;
    // Every listed suspension must name this vehicle; a single foreign or unreadable one rejects
    // the whole set.
    for (std::uint32_t i = 0; i < suspension_count; ++i) {
        std::uint64_t suspension_owner = 0;
        if (!read_game_value(listed[i] + layout::kSuspensionOwner, suspension_owner) ||
            suspension_owner != vehicle)
            return false;
    }
    // The comparison depends on order: the same four wheels listed in another order are refused.
    std::array<std::uint64_t, 4> in_set{};
    if (!read_game_memory(wheel_array, in_set.data(), sizeof(in_set)) || in_set != wheels)
        return false;
    // Each wheel's suspension must be in the list just proved to belong to the vehicle. Wheels may
    // share an entry, since only membership is tested.
    for (std::uint64_t wheel : wheels) {
        std::uint64_t suspension = 0;
        if (!read_game_value(wheel + layout::kWheelSuspension, suspension)) return false;
        bool listed_here = false;
        for (std::uint32_t i = 0; i < suspension_count; ++i)
            if (listed[i] == suspension) listed_here = true;
        if (!listed_here) return false;
    }
    return true;
}

bool apply_wheel_dimensions(const DimensionRoutines& routines, std::uint64_t vehicle,
                            std::uint64_t wheel_set, const WheelPointers& wheels,
                            DimensionRecords& records, const WheelPercents& diameter_percents,
                            const WheelPercents& width_percents, std::string& message,
                            const BindingViews* verified) {
    DimensionCounters& counters = dimension_counters();
    ++counters.dimension_checks;

    // The checks read each wheel once: through the verification's views when the writer hands
    // them over (nothing was written since), else with one read per wheel here.
    std::array<std::optional<GameObjectView>, 4> own;
    // The choice is made per wheel, because a verification may hold a view for some wheels and not
    // for others. A view made here is kept, so later checks see the same values as the first.
    const auto checked = [&](std::size_t i) -> const GameObjectView& {
        if (verified != nullptr && verified->wheels[i].wheel) return *verified->wheels[i].wheel;
        if (!own[i]) own[i].emplace(checked_fields(wheels[i]));
        return *own[i];
    };

    std::array<WheelSizePlan, 4> plan;
    RequestedDimensions requested{};
    bool write_needed = false, non_default = false, pending = false, modified = false;
    bool collision_retry = false;
    for (std::size_t i = 0; i < 4; ++i) {
        WheelSizePlan& p = plan[i];
        const WheelDimensionRecord& r = records[i];
        const GameObjectView& wheel = checked(i);
        std::uint64_t owner = 0;
        if (!wheel.read(layout::kWheelOwner, owner) || owner != vehicle ||
            !read_native(wheel, p.current_native) || !native_dimensions_valid(p.current_native) ||
            !read_auxiliary(wheel, p.current_auxiliary) ||
            !auxiliary_dimensions_valid(p.current_auxiliary) ||
            !request_dimensions(r, diameter_percents[i], width_percents[i], p.native, p.auxiliary))
            return fail(message, kInvalid, true);
        // Each group must match either its bind or its last recorded size, judged separately, so
        // new native values beside old auxiliary ones still pass. With a bind radius of 0.35 and a
        // last one of 0.42, a current 0.42 goes on, while 0.38 is taken as a change from elsewhere
        // and refused.
        if (!(all_near(p.current_native, r.bind_native) ||
              all_near(p.current_native, r.last_native)) ||
            !(all_near(p.current_auxiliary, r.bind_auxiliary) ||
              all_near(p.current_auxiliary, r.last_auxiliary)))
            return fail(message, kModShopChanged, false);
        requested[i] = p.native;
        p.write_needed =
            !all_near(p.current_native, p.native) || !all_near(p.current_auxiliary, p.auxiliary);
        write_needed = write_needed || p.write_needed;
        non_default = non_default || diameter_percents[i] != 100 || width_percents[i] != 100;
        pending = pending || r.refresh_pending != 0;
        // True when an earlier run left a size other than the bind one, even if the percents are
        // now back at 100.
        modified = modified || !all_near(r.last_native, r.bind_native);
        collision_retry = collision_retry || r.collision_retry != 0;
    }

    // The controllers matter only to a write, a size other than the bind one, or a mesh repair
    // that an earlier run left pending (its writes set the records' flags); at the bind sizes
    // with nothing pending the meshes already draw them.
    RenderControllers controllers;
    bool found = false;
    if (write_needed || non_default || pending || modified || collision_retry) {
        WheelRenderIds ids{};
        bool ids_read = true;
        // Stops at the first id that cannot be read, which then counts as controllers not found.
        for (std::size_t i = 0; i < 4 && ids_read; ++i)
            ids_read = checked(i).read(layout::kWheelRenderId, ids[i]);
        found = ids_read && find_render_controllers(
                                routines[dimension_slot::kImageBase], vehicle,
                                verified != nullptr ? verified->render_object : std::nullopt, ids,
                                requested, controllers);
    }
    // At 100 percent with nothing to write, missing controllers are tolerated, so an owed
    // collision or contact repair can still go ahead.
    if (!found && (write_needed || non_default)) return fail(message, kWaitingControllers, false);

    // Tested before any write, because a write leaves a contact refresh owed that
    // refresh_wheel_contact could not carry out without this routine and this ownership.
    if ((write_needed || pending) && (routines[dimension_slot::kRefreshWheelContact] == 0 ||
                                      !check_contact_ownership(wheel_set, vehicle, wheels)))
        return fail(message, kContactUnavailable, true);

    // Compared at every percent, 100 included: a fault after an earlier run's writes can leave
    // the meshes at the old size while the wheels already hold the requested one.
    const bool mesh_needed =
        write_needed || (found && (controllers.tire_differs || controllers.rim_differs));

    const CollisionRoutines collision = collision_routines(routines);
    const bool collision_needed =
        write_needed || non_default || pending || modified || collision_retry;
    WheelCollisionState located;
    if (collision_needed) {
        // The routines and the lookup are tested here, while refusing still leaves the wheel
        // dimensions untouched.
        if (collision[collision_slot::kCloneCompositePart] == 0 ||
            collision[collision_slot::kSetCylinderRadius] == 0 ||
            collision[collision_slot::kRefitComposite] == 0 ||
            !locate_wheel_collision(collision, vehicle, wheels, requested, located))
            return fail(message, kCollisionUnavailable, false);
    }

    // Nothing was written before this point.
    for (std::size_t i = 0; i < 4; ++i) {
        const WheelSizePlan& p = plan[i];
        WheelDimensionRecord& r = records[i];
        if (!p.write_needed) continue;
        // Set before the write, so a fault halfway through still leaves the contact refresh owed.
        r.refresh_pending = 1;
        if (!write_native_dimensions(routines, wheels[i], p.native, p.auxiliary)) {
            record_partial_write(wheels[i], r);
            return fail(message, kSetterFailed, true);
        }
        NativeDimensions native{};
        AuxiliaryDimensions auxiliary{};
        const GameObjectView written = dimension_fields(wheels[i]);
        // Each group is recorded as soon as it is read and before it is judged. If the readback is
        // then refused, the next run finds the wheel equal to its last size and can try again.
        const bool native_read = read_native(written, native);
        if (native_read) r.last_native = native;
        const bool auxiliary_read = read_auxiliary(written, auxiliary);
        if (auxiliary_read) r.last_auxiliary = auxiliary;
        if (!native_read || !native_dimensions_valid(native) || !all_near(native, p.native) ||
            !auxiliary_read || !auxiliary_dimensions_valid(auxiliary))
            return fail(message, kReadbackDiffers, true);
        ++counters.dimension_writes;
    }

    if (collision_needed) {
        bool changed = false;
        // The check's lookup serves the update unless a dimension write came between.
        const bool updated =
            update_wheel_collision(collision, vehicle, wheels, requested, changed, message,
                                   collision_retry, write_needed ? nullptr : &located);
        // A resized cylinder owes a contact refresh even when no dimension was written. The retry
        // flag is set only by a failure that resized something or followed an earlier retry; a
        // success clears it, and so does a failure with neither.
        for (WheelDimensionRecord& r : records) {
            if (changed) r.refresh_pending = 1;
            r.collision_retry = (!updated && (changed || collision_retry)) ? 1 : 0;
        }
        // The message was passed to update_wheel_collision, so none is set here.
        if (!updated) return false;
    }

    // Reached only once the wheels and the collision are done. It covers wheels that needed no
    // write too, whose current sizes already lie within the tolerance of the plan.
    for (std::size_t i = 0; i < 4; ++i) {
        records[i].last_native = plan[i].native;
        records[i].last_auxiliary = plan[i].auxiliary;
    }

    // The controllers are filled in whenever this is true: a needed write without them was refused
    // earlier, and the other case requires them to be found.
    if (mesh_needed) {
        if (!refresh_render_meshes(routines, controllers))
            return fail(message, kMeshRefreshFailed, true);
        ++counters.native_mesh_refreshes;
        counters.mesh_controllers += 2;
    }
    return true;
}

bool refresh_wheel_contact(const DimensionRoutines& routines, std::uint64_t vehicle,
                           std::uint64_t wheel_set, const WheelPointers& wheels,
                           DimensionRecords& records, std::string& message) {
    bool pending = false;
    // One flagged record is enough, since the refresh takes the whole wheel set in a single call.
    for (const WheelDimensionRecord& r : records) pending = pending || r.refresh_pending != 0;
    if (!pending) return true;
    const std::uint64_t refresh = routines[dimension_slot::kRefreshWheelContact];
    // Ownership is proved again here instead of relying on the check in apply_wheel_dimensions,
    // because other steps may have run in between.
    if (refresh == 0 || !check_contact_ownership(wheel_set, vehicle, wheels))
        return fail(message, kContactUnavailable, true);
    // The returned word is not examined; only whether the call succeeded counts.
    std::uint64_t ignored = 0;
    if (!call_game_word2(refresh, 0, wheel_set, 0, ignored))
        return fail(message, kContactRefreshFailed, true);
    // Cleared only after the call succeeded, so a failed refresh stays owed and the next call
    // tries it again.
    for (WheelDimensionRecord& r : records) r.refresh_pending = 0;
    ++dimension_counters().contact_refreshes;
    return true;
}

}  // namespace rakoda
