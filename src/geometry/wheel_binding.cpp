/*
 * Ties a stance to one particular vehicle and checks later that it is still the same. A capture
 * follows the game's pointers from a vehicle reference to its model, plate, wheel set and wheels;
 * binding then records for each wheel its addresses and the values found at that moment.
 * Verification repeats both into scratch records and compares them with the binding. It reads the
 * game without changing the binding, and the views it fills let the caller's next step reuse its
 * reads as long as nothing has been written.
 */
#include "geometry/wheel_binding.h"

#include <cmath>
#include <exception>
#include <optional>

#include "geometry/game_image.h"
#include "geometry/game_routines.h"
#include "store/vehicle_key.h"

namespace rakoda {
namespace {

constexpr const char* kNoFourWheelVehicle = "No supported four-wheel vehicle";
constexpr const char* kWheelNotVerified = "Wheel binding could not be verified";
constexpr const char* kSharedSuspension = "Suspension runtime is shared between wheels";
constexpr const char* kLifetimeChanged = "Vehicle lifetime changed; geometry operation refused";
constexpr const char* kOwnershipChanged =
    "Wheel ownership, rig or suspension changed; geometry operation refused";

constexpr std::uint32_t kPoseCapacity = 7;
constexpr std::uint32_t kLoweredModeBit = 1u;
constexpr float kBindHeightLimit = 1.0f;
constexpr float kBindXLimit = 5.0f;
constexpr float kHeightMatchTolerance = 0.0001f;

// The fields of a wheel that binding reads, from the rig state to the last dimension.
constexpr std::uint64_t kWheelViewFirst = layout::kWheelRigState;
// View ends are exclusive: the four bytes added take in the last field itself.
constexpr std::uint64_t kWheelViewEnd = layout::kWheelAuxiliary[3] + 4;
constexpr std::uint64_t kSuspensionViewEnd = layout::kSuspensionHeightReference + 4;

// Reads the plate through the game's plate routines; false on any missing link.
bool read_plate(std::uint64_t base, std::uint32_t id, std::string& plate) {
    // Each step needs a nonzero result from the one before, so a broken link ends the chain before
    // a null address is read.
    std::uint64_t holder = 0, next = 0, inner = 0, text = 0;
    if (!call_game_word(base, rva::kPlateHolderById, id, holder) || holder == 0) return false;
    if (!read_game_value(holder + layout::kPlateHolderNext, next) || next == 0) return false;
    if (!call_game_word(base, rva::kPlateHolderInner, next, inner) || inner == 0) return false;
    if (!call_game_word(base, rva::kPlateText, inner, text) || text == 0) return false;
    // The text fills at most eight characters and needs no terminator when it uses them all.
    // \"ABC123\" followed by a zero gives a length of 6; a zero in first place gives an empty
    // plate and still returns true.
    char chars[8];
    if (!read_game_memory(text, chars, sizeof(chars))) return false;
    std::size_t length = 0;
    while (length < sizeof(chars) && chars[length] != '\0') ++length;
    plate.assign(chars, length);
    return true;
}

bool capture_game_objects(std::uint64_t base, VehicleCapture& c) {
    VehicleRef ref = c.ref;  // the routine takes the address of the two words
    if (!call_game_word(base, rva::kVehicleFromRef, reinterpret_cast<std::uint64_t>(&ref),
                        c.vehicle) ||
        c.vehicle == 0)
        return false;
    const GameObjectView vehicle(c.vehicle, layout::kVehicleModelHolder, layout::kVehicleId + 4);
    std::uint64_t holder = 0, render = 0;
    std::uint32_t id = 0;
    // The render field is optional: when the view does not hold it, the capture's value stays
    // empty and the capture goes on.
    if (vehicle.holds(layout::kVehicleRender, sizeof(render)) &&
        vehicle.read(layout::kVehicleRender, render))
        c.render_object = render;
    if (!vehicle.read(layout::kVehicleModelHolder, holder) || holder == 0) return false;
    if (!read_game_value(holder + layout::kModelHolderModel, c.model) || c.model == 0) return false;
    if (!vehicle.read(layout::kVehicleId, id) || id == 0) return false;
    if (!read_plate(base, id, c.plate)) return false;

    // A failed call fails the capture, whereas a zero result does not: the vehicle is then known
    // but has no wheel set, and bind_vehicle refuses it.
    if (!call_game_word(base, rva::kWheelSetById, id, c.wheel_set)) return false;
    if (c.wheel_set == 0) return true;
    // The flags lie ahead of the count: the verification's lowered-mode check takes them here.
    const GameObjectView set(c.wheel_set, layout::kWheelSetFlags,
                             layout::kWheelSetWheelCount + sizeof(c.wheel_count));
    std::uint32_t flags = 0;
    // Also optional. Without it verify_binding reads the flags itself through read_lowered_mode.
    if (set.holds(layout::kWheelSetFlags, sizeof(flags)) && set.read(layout::kWheelSetFlags, flags))
        c.wheel_set_flags = flags;
    if (!set.read(layout::kWheelSetWheelCount, c.wheel_count)) {
        c.wheel_count = 0;
        return true;
    }
    // With another count the wheel pointers stay unset and the capture still succeeds, leaving the
    // refusal to bind_vehicle and verify_binding.
    if (c.wheel_count != 4) return true;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Only a failed call is caught here; a wheel that comes back as zero is refused later by
        // bind_wheel.
        if (!call_game_word2(base, rva::kWheelByComponent, c.wheel_set, kFirstWheelComponent + i,
                             c.wheels[i].wheel))
            return false;
    }
    return true;
}

bool lowered_mode_bit(std::uint32_t flags) {
    return (flags & kLoweredModeBit) != 0;
}

bool finite_within(float v, float limit) {
    return std::isfinite(v) && std::fabs(v) <= limit;
}

void reset(StanceBinding& binding) {
    binding = StanceBinding{};
}

}  // namespace

// Fills `capture` only on success; each failure leaves it in its default state. `keyless_car` is
// set when a four-wheel vehicle was read but its plate could not be turned into a key, which lets
// the caller tell that case from a plain failure.
bool capture_vehicle(VehicleRef ref, VehicleCapture& capture, bool* keyless_car,
                     std::optional<std::uint64_t> image_base) {
    if (keyless_car) *keyless_car = false;
    capture = VehicleCapture{};
    if (ref.is_none()) return false;
    // A base handed in saves the search for the image, and is used without a further check.
    const std::optional<std::uint64_t> base = image_base ? image_base : find_game_image();
    if (!base) return false;
    capture.ref = ref;
    try {
        if (!capture_game_objects(*base, capture)) {
            capture = VehicleCapture{};
            return false;
        }
        // The plate is kept in its normalized form, so the comparison in verify_binding is between
        // two normalized plates.
        capture.plate = normalize_vehicle_key(VehicleKey{capture.model, capture.plate}).plate;
    } catch (...) {
        // The model was read nonzero, so the plate is what forms no key.
        if (keyless_car) *keyless_car = capture.wheel_count == 4;
        capture = VehicleCapture{};
        return false;
    }
    for (std::uint32_t i = 0; i < 4; ++i)
        capture.wheels[i].component_index = kFirstWheelComponent + i;
    return true;
}

bool bind_wheel(const VehicleCapture& capture, std::size_t index, WheelBinding& e) {
    WheelObjectViews views;
    return bind_wheel(capture, index, e, views);
}

// Fills a record from what the game holds now, so its bind values are the current ones.
// bind_vehicle keeps them as the starting state, while verify_binding uses them as a fresh reading
// to compare. On false the record may be partly filled and must not be used.
bool bind_wheel(const VehicleCapture& capture, std::size_t index, WheelBinding& e,
                WheelObjectViews& views) {
    e = WheelBinding{};
    views = WheelObjectViews{};
    e.wheel = capture.wheels[index].wheel;
    if (e.wheel == 0) return false;
    const GameObjectView& wheel = views.wheel.emplace(e.wheel, kWheelViewFirst, kWheelViewEnd);

    std::uint64_t owner = 0;
    // Wheel and suspension must both name the captured vehicle as their owner, which refuses
    // pointers that belong elsewhere.
    if (!wheel.read(layout::kWheelOwner, owner) || owner != capture.vehicle) return false;
    if (!wheel.read(layout::kWheelSuspension, e.suspension) || e.suspension == 0) return false;
    const GameObjectView& suspension =
        views.suspension.emplace(e.suspension, 0, kSuspensionViewEnd);
    std::uint64_t suspension_owner = 0;
    if (!suspension.read(layout::kSuspensionOwner, suspension_owner) ||
        suspension_owner != capture.vehicle)
        return false;
    if (!suspension.read(layout::kSuspensionStrut, e.strut) || e.strut == 0) return false;
    if (!suspension.read(layout::kSuspensionHeightOffset, e.bind_height_offset) ||
        !finite_within(e.bind_height_offset, kBindHeightLimit))
        return false;
    // Neither value is kept. They are checked because set_engine_suspension later adds them to the
    // offset to form the height.
    float reference = 0.0f, strut_base = 0.0f;
    if (!suspension.read(layout::kSuspensionHeightReference, reference) ||
        !std::isfinite(reference))
        return false;
    if (!read_game_value(e.strut + layout::kStrutBaseHeight, strut_base) ||
        !std::isfinite(strut_base))
        return false;

    std::uint32_t capacity = 0, count = 0, slot = 0, flags = 0;
    std::uint64_t rig_state = 0;
    std::uint8_t rig_byte = 0;
    // Together these give slot < count <= 7, which keeps the pose offset computed below inside the
    // pose array.
    if (!wheel.read(layout::kWheelPoseCapacity, capacity) || capacity != kPoseCapacity)
        return false;
    if (!wheel.read(layout::kWheelPoseCount, count) || count == 0 || count > capacity) return false;
    if (!wheel.read(layout::kWheelPoseIndex, slot) || slot >= count) return false;
    if (!wheel.read(layout::kWheelRigState, rig_state) || rig_state == 0) return false;
    if (!read_game_value(rig_state + 5, rig_byte) || rig_byte != 0) return false;
    if (!wheel.read(layout::kWheelFlags, flags)) return false;

    // The pose in use is picked by its slot: slot 2 lies two strides after the first translation.
    // The resulting address goes into the record, so verification refuses the wheel once the game
    // uses another slot.
    const std::uint64_t translation =
        layout::kWheelPoseTranslation + layout::kWheelPoseStride * slot;
    e.translation_address = e.wheel + translation;
    if (!wheel.read(translation, e.bind_x) || !finite_within(e.bind_x, kBindXLimit)) return false;
    e.last_x = e.bind_x;
    // The basis lies directly before its translation, hence the subtraction.
    if (!wheel.read(translation - layout::kBasisSize, e.bind_basis) ||
        !basis_within_limits(e.bind_basis))
        return false;
    e.last_basis = e.bind_basis;

    WheelDimensionRecord& d = e.dimensions;
    if (!wheel.read(layout::kWheelNative, d.bind_native) || !native_dimensions_valid(d.bind_native))
        return false;
    for (std::size_t j = 0; j < 4; ++j)
        if (!wheel.read(layout::kWheelAuxiliary[j], d.bind_auxiliary[j])) return false;
    if (!auxiliary_dimensions_valid(d.bind_auxiliary)) return false;
    // The last values start equal to the bind values, as nothing has been applied yet.
    d.last_native = d.bind_native;
    d.last_auxiliary = d.bind_auxiliary;

    // Bit 1 of the flags gives the side: flags of 2 give (2 >> 1) & 1 = 1, which fits wheels 0 and
    // 2, while wheels 1 and 3 need 0. plan_wheel takes its sign from this bit, so a wheel on the
    // unexpected side is refused.
    e.side_bit = static_cast<std::uint8_t>((flags >> 1) & 1u);
    const std::uint8_t expected_side = index % 2 == 0 ? 1 : 0;
    if (e.side_bit != expected_side) return false;
    e.last_height_offset = e.bind_height_offset;
    e.applied_track_offset = 0.0f;
    return true;
}

// Leaves either a complete, verified binding or an empty one. `capture` must not be the binding's
// own capture, since the reset clears that before it is read.
bool bind_vehicle(const VehicleCapture& capture, StanceBinding& binding, std::string& message) {
    try {
        reset(binding);
        const std::optional<std::uint64_t> base = find_game_image();
        if (!base || capture.wheel_set == 0 || capture.wheel_count != 4) {
            message = kNoFourWheelVehicle;
            return false;
        }
        binding.capture = capture;
        for (std::size_t i = 0; i < 4; ++i) {
            if (!bind_wheel(capture, i, binding.wheels[i])) {
                reset(binding);
                message = kWheelNotVerified;
                return false;
            }
            // Each pair is compared once. The height offset lives in the suspension object, so
            // with a shared one the height set for one wheel would also change the other.
            for (std::size_t j = 0; j < i; ++j) {
                if (binding.wheels[j].suspension == binding.wheels[i].suspension) {
                    reset(binding);
                    message = kSharedSuspension;
                    return false;
                }
            }
        }
        // Set before the verification, which refuses a binding that is not marked as bound.
        binding.bound = 1;
        // The wheels were only read since the image was found: its base serves the verification.
        if (!verify_binding(binding, message, nullptr, base)) {
            reset(binding);
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        reset(binding);
        message = error.what();
        return false;
    } catch (...) {
        reset(binding);
        return false;
    }
}

// An empty result means that the flags could not be read, which is not the same as the mode being
// off.
std::optional<bool> read_lowered_mode(const StanceBinding& binding) {
    std::uint32_t flags = 0;
    if (!read_game_value(binding.capture.wheel_set + layout::kWheelSetFlags, flags))
        return std::nullopt;
    return lowered_mode_bit(flags);
}

// Passing `current` replaces the capture taken here, and `image_base` is then not used. On a false
// return `views` may be filled for some of the wheels only.
bool verify_binding(const StanceBinding& b, std::string& message, BindingViews* views,
                    std::optional<std::uint64_t> image_base, const VehicleCapture* current) {
    if (b.bound == 0) {
        message = kLifetimeChanged;
        return false;
    }
    VehicleCapture own;
    const bool captured =
        current != nullptr || capture_vehicle(b.capture.ref, own, nullptr, image_base);
    const VehicleCapture& t = current != nullptr ? *current : own;
    // The pointers alone would not do, as an address can be used again for another vehicle; model
    // and plate must match as well.
    if (!captured || t.ref != b.capture.ref || t.vehicle != b.capture.vehicle ||
        t.wheel_set != b.capture.wheel_set || t.model != b.capture.model ||
        t.plate != b.capture.plate || t.wheel_count != 4) {
        message = kLifetimeChanged;
        return false;
    }
    const std::optional<bool> lowered =
        t.wheel_set_flags ? std::optional<bool>(lowered_mode_bit(*t.wheel_set_flags))
                          : read_lowered_mode(b);
    // Flags that cannot be read refuse the operation just as the lowered mode itself does.
    if (!lowered || *lowered) {
        message = kLoweredModeRefusal;
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const WheelBinding& bound = b.wheels[i];
        WheelBinding w;
        WheelObjectViews local;
        // The height offset found now must be the last one recorded or the bind one. With a bind
        // offset of 0.02 and a last one of 0.035, either value passes and 0.028 is refused. X and
        // the basis are checked only against their limits here; plan_wheel compares the basis with
        // the records.
        const bool same =
            bind_wheel(t, i, w, views != nullptr ? views->wheels[i] : local) &&
            w.wheel == bound.wheel && w.suspension == bound.suspension && w.strut == bound.strut &&
            w.translation_address == bound.translation_address &&
            (std::fabs(w.bind_height_offset - bound.last_height_offset) <= kHeightMatchTolerance ||
             std::fabs(w.bind_height_offset - bound.bind_height_offset) <= kHeightMatchTolerance);
        if (!same) {
            message = kOwnershipChanged;
            return false;
        }
    }
    // Passed on only after all four wheels have matched; it stays empty if the capture held no
    // render object.
    if (views != nullptr) views->render_object = t.render_object;
    return true;
}

}  // namespace rakoda
