/*
 * Brings the collision cylinders of a vehicle's four wheels to requested sizes without resizing
 * the cylinders in the archetype table. locate_wheel_collision calls the game's owner routine,
 * follows and cross-checks the links to the composite, and pairs each wheel with one part, its
 * current cylinder and its archetype. update_wheel_collision works from that state: it clones
 * parts that still use the archetype, looks up again, resizes, refits the composite and looks up
 * once more to confirm. The order matters because a clone makes the earlier cylinder pointers out
 * of date.
 */
#include "geometry/wheel_collision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/dimension_counters.h"
#include "geometry/game_memory.h"
#include "geometry/game_routines.h"

namespace rakoda {
namespace {

constexpr const char* kUnavailable = "Owned wheel cylinder collision unavailable";
constexpr const char* kCloneFailed = "Native wheel collision clone failed";
constexpr const char* kLifetimeChanged = "Wheel collision lifetime changed";
constexpr const char* kSharedRefused = "Shared wheel collision clone refused";
constexpr const char* kResizeFailed = "Native wheel collision resize failed";
constexpr const char* kRefitFailed = "Native wheel collision compound refit failed";
constexpr const char* kNoMatch = "Wheel collision dimensions did not match requested size";

// Collision objects of the supported build.
constexpr std::uint64_t kOwnerShape = 0x08;  // X; X+0x20 is the composite
constexpr std::uint64_t kShapeComposite = 0x20;
constexpr std::uint64_t kOwnerHolder = 0x170;     // G
constexpr std::uint64_t kOwnerArchetype = 0x1A8;  // M; M+0x28 is the archetype table N
constexpr std::uint64_t kArchetypeTable = 0x28;
constexpr std::uint64_t kHolderOwner = 0x100;
constexpr std::uint64_t kHolderComposite = 0x108;
constexpr std::uint64_t kHolderKeys = 0x168;  // K: n entries of 6 bytes
constexpr std::uint64_t kCompositeKind = 0x10;
constexpr std::uint64_t kCompositeParts = 0x70;  // L: n cylinder pointers
constexpr std::uint64_t kCompositePartCount = 0x9A;
constexpr std::uint64_t kCompositeRefitFlags = 0x9C;
constexpr std::uint64_t kArchetypeFirst = 0x30;
constexpr std::uint64_t kArchetypeStride = 80;
constexpr std::uint64_t kWheelCollisionKey = 0x11A8;
constexpr std::uint64_t kCylinderKind = 0x10;
constexpr std::uint64_t kCylinderRadius = 0x14;
constexpr std::uint64_t kCylinderHalfWidth = 0x2C;

constexpr std::uint8_t kCompositeKindValue = 6;
constexpr std::uint8_t kCylinderKindValue = 8;
constexpr std::uint16_t kMaxParts = 2048;
constexpr std::uint16_t kMaxWheelKey = 4095;
constexpr std::size_t kKeyEntrySize = 6;
constexpr std::uint8_t kRefitBit = 0x04;
// A difference of one millionth or less counts as the same size, so float rounding does not cause
// another resize.
constexpr float kSizeTolerance = 0.000001f;
constexpr float kMinHalfWidth = 0.005f;
constexpr float kMinCore = 0.005f;

struct Cylinder {
    float radius = 0.0f;
    float half_width = 0.0f;
};

// The type pointer and the kind are checked before the sizes, so another shape's bytes are not
// taken for a radius. After false, the output may be partly filled.
bool read_cylinder(std::uint64_t image_base, std::uint64_t cylinder, Cylinder& out) {
    const GameObjectView view(cylinder, 0, kCylinderHalfWidth + sizeof(float));
    std::uint64_t type = 0;
    std::uint8_t kind = 0;
    if (!view.read(0, type) || type != image_base + rva::kCylinderShapeType) return false;
    if (!view.read(kCylinderKind, kind) || kind != kCylinderKindValue) return false;
    if (!view.read(kCylinderRadius, out.radius) || !view.read(kCylinderHalfWidth, out.half_width))
        return false;
    // The radius must exceed the half width because the resize works with their difference, which
    // has to stay positive.
    return std::isfinite(out.radius) && std::isfinite(out.half_width) && out.radius > 0.025f &&
           out.radius < 2.0f && out.half_width > kMinHalfWidth && out.radius > out.half_width;
}

// The composite's parts: the key array of the holder and the cylinder array of the composite.
struct Parts {
    std::vector<std::int16_t> keys;
    std::vector<std::uint64_t> cylinders;
};

bool read_parts(const GameObjectView& holder, std::uint64_t composite, Parts& parts) {
    std::uint64_t key_array = 0, part_array = 0;
    std::uint16_t count = 0;
    std::uint8_t kind = 0;
    if (!holder.read(kHolderKeys, key_array) || key_array == 0) return false;
    const GameObjectView fields(composite, kCompositeKind, kCompositePartCount + sizeof(count));
    if (!fields.read(kCompositeKind, kind) || kind != kCompositeKindValue) return false;
    if (!fields.read(kCompositeParts, part_array) || part_array == 0) return false;
    // The bound also limits the buffers sized from game memory: at most 2048 * 6 = 12288 bytes of
    // keys and 2048 * 8 = 16384 bytes of pointers.
    if (!fields.read(kCompositePartCount, count) || count < 1 || count > kMaxParts) return false;
    std::vector<std::uint8_t> raw(count * kKeyEntrySize);
    parts.cylinders.resize(count);
    if (!read_game_memory(key_array, raw.data(), raw.size()) ||
        !read_game_memory(part_array, parts.cylinders.data(), count * sizeof(std::uint64_t)))
        return false;
    parts.keys.resize(count);
    // The key is the first two bytes of each six-byte entry, so part 2 takes its key from bytes 12
    // and 13; the other four bytes are not used.
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(&parts.keys[i], raw.data() + i * kKeyEntrySize, sizeof(std::int16_t));
    return true;
}

// The cylinders one lookup has read; a cylinder that is both a wheel's archetype and its current
// one, or shared by several archetype entries, is read once.
class CylinderReads {
  public:
    // One instance serves one lookup. Kept across a resize, it would return the old sizes.
    explicit CylinderReads(std::uint64_t image_base) : image_base_(image_base) {}
    bool read(std::uint64_t cylinder, Cylinder& out) {
        for (std::size_t i = 0; i < count_; ++i) {
            if (seen_[i].address != cylinder) continue;
            out = seen_[i].cylinder;
            return seen_[i].valid;
        }
        // Only a new address takes a slot. A lookup asks for two cylinders for each of four
        // wheels, so the eight slots suffice; more reads per wheel would need a larger array.
        Seen& s = seen_[count_++];
        s.address = cylinder;
        // A failed read is remembered as well, so asking again for that address returns false
        // without another read.
        s.valid = read_cylinder(image_base_, cylinder, s.cylinder);
        out = s.cylinder;
        return s.valid;
    }

  private:
    struct Seen {
        std::uint64_t address = 0;
        Cylinder cylinder;
        bool valid = false;
    };
    std::uint64_t image_base_;
    std::array<Seen, 8> seen_{};  // two per wheel
    std::size_t count_ = 0;
};

// A wheel's owner and collision key, read afresh by every lookup: the game's collision owner
// routine runs before it.
struct WheelKey {
    std::uint64_t owner = 0;
    std::uint16_t key = 0;
};

bool read_wheel_key(std::uint64_t wheel, WheelKey& out) {
    const GameObjectView fields(wheel, layout::kWheelOwner,
                                kWheelCollisionKey + sizeof(std::uint16_t));
    return fields.read(layout::kWheelOwner, out.owner) &&
           fields.read(kWheelCollisionKey, out.key) && out.key <= kMaxWheelKey;
}

// The wheel's part and its two cylinders. `archetypes` covers the wheels'
// entries of the archetype table.
bool locate_wheel(std::uint64_t vehicle, const WheelKey& wheel, const NativeDimensions& requested,
                  const GameObjectView& archetypes, const Parts& parts, CylinderReads& cylinders,
                  WheelCylinder& out) {
    // The wheel must still belong to the vehicle whose collision owner was looked up.
    if (wheel.owner != vehicle) return false;
    const std::uint16_t key = wheel.key;

    if (!native_dimensions_valid(requested)) return false;
    const float radius = requested[0];
    const float half_width = requested[2] * 0.5f;
    // Written as negated comparisons so that NaN fails too. Radius 0.35 and width 0.25 give a half
    // width of 0.125 and a core of 0.225, which pass; radius 0.12 with the same width leaves a
    // negative core and is refused.
    if (!(half_width > kMinHalfWidth) || !(radius - half_width >= kMinCore)) return false;

    // Exactly one part may carry the wheel's key: none means the wheel has no part here, and two
    // would leave open which one to resize. Keys are at most 4095, so the cast to a signed 16-bit
    // value does not change them.
    std::size_t matches = 0;
    for (std::size_t i = 0; i < parts.keys.size(); ++i) {
        if (parts.keys[i] == static_cast<std::int16_t>(key)) {
            out.part_index = static_cast<std::uint32_t>(i);
            ++matches;
        }
    }
    if (matches != 1) return false;

    // Key 3 reads its pointer at 0x30 + 3 * 80 = 0x120 in the archetype table.
    if (!archetypes.read(kArchetypeFirst + kArchetypeStride * key, out.archetype) ||
        out.archetype == 0)
        return false;
    // The current cylinder is the one the composite uses now. While it equals the archetype, the
    // part has not been cloned.
    out.current = parts.cylinders[out.part_index];
    Cylinder archetype, current;
    if (!cylinders.read(out.archetype, archetype) || !cylinders.read(out.current, current))
        return false;
    out.radius = current.radius;
    out.half_width = current.half_width;

    // A clone belongs to one part only.
    if (out.current != out.archetype) {
        // If another part used the same cylinder, resizing it for this wheel would change that
        // part as well.
        for (std::size_t i = 0; i < parts.cylinders.size(); ++i)
            if (i != out.part_index && parts.cylinders[i] == out.current) return false;
    }
    // A deviation in either size is enough, since a resize sets both.
    out.needs_resize = (std::fabs(current.radius - radius) > kSizeTolerance ||
                        std::fabs(current.half_width - half_width) > kSizeTolerance)
                           ? 1
                           : 0;
    return true;
}

// Compares only the three containers. Cylinder pointers are left out because cloning is expected
// to change them.
bool same_objects(const WheelCollisionState& a, const WheelCollisionState& b) {
    return a.owner == b.owner && a.holder == b.holder && a.composite == b.composite;
}

}  // namespace

// The state is cleared first and filled along the way, so after false it may hold some fields and
// must not be used.
bool locate_wheel_collision(CollisionRoutines routines, std::uint64_t vehicle,
                            const WheelPointers& wheels, const RequestedDimensions& requested,
                            WheelCollisionState& state) {
    state = WheelCollisionState{};
    const std::uint64_t image_base = routines[collision_slot::kImageBase];
    if (routines[collision_slot::kCollisionOwner] == 0) return false;
    // The slot holds the routine's full address, so the offset passed with it is 0.
    if (!call_game_word(routines[collision_slot::kCollisionOwner], 0, vehicle, state.owner) ||
        state.owner == 0)
        return false;

    const GameObjectView owner(state.owner, kOwnerShape, kOwnerArchetype + sizeof(std::uint64_t));
    std::uint64_t shape = 0, shape_composite = 0, holder_owner = 0, archetype_holder = 0,
                  archetypes = 0;
    if (!owner.read(kOwnerHolder, state.holder) || state.holder == 0) return false;
    const GameObjectView holder(state.holder, kHolderOwner, kHolderKeys + sizeof(std::uint64_t));
    // The holder must point back to the owner, and the composite must be the same whether reached
    // through the holder or through the owner's shape. A mismatch means the objects do not form
    // one set.
    if (!holder.read(kHolderOwner, holder_owner) || holder_owner != state.owner) return false;
    if (!holder.read(kHolderComposite, state.composite)) return false;
    if (!owner.read(kOwnerShape, shape) ||
        !read_game_value(shape + kShapeComposite, shape_composite) ||
        shape_composite != state.composite)
        return false;
    if (!owner.read(kOwnerArchetype, archetype_holder) ||
        !read_game_value(archetype_holder + kArchetypeTable, archetypes) || archetypes == 0)
        return false;

    Parts parts;
    if (!read_parts(holder, state.composite, parts)) return false;
    // The lookup only succeeds or fails, so the wheels' keys may all be read first: the table
    // entries of the four keys then come in one read where they lie close.
    std::array<WheelKey, 4> keys;
    // Starts at the highest value so that the first entry replaces it. Keys 3 to 6 give first =
    // 288 and end = 528 + 8 = 536, a span of 248 bytes.
    std::uint64_t first = ~std::uint64_t{0}, end = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!read_wheel_key(wheels[i], keys[i])) return false;
        const std::uint64_t entry = kArchetypeFirst + kArchetypeStride * keys[i].key;
        first = std::min(first, entry);
        end = std::max(end, entry + sizeof(std::uint64_t));
    }
    const GameObjectView entries(archetypes, first, end);
    CylinderReads cylinders(image_base);
    for (std::size_t i = 0; i < 4; ++i) {
        if (!locate_wheel(vehicle, keys[i], requested[i], entries, parts, cylinders,
                          state.wheels[i]))
            return false;
        // Two wheels with the same key would find the same part, and the second resize would
        // overwrite the first.
        for (std::size_t j = 0; j < i; ++j)
            if (state.wheels[j].part_index == state.wheels[i].part_index) return false;
    }
    return true;
}

// A lookup passed as located must come from the same wheels and requested sizes, with nothing
// changed since, because its needs_resize flags are used as they stand. A failure does not undo
// clones or resizes already made.
bool update_wheel_collision(CollisionRoutines routines, std::uint64_t vehicle,
                            const WheelPointers& wheels, const RequestedDimensions& requested,
                            bool& changed, std::string& message, bool collision_retry,
                            const WheelCollisionState* located) {
    changed = false;
    const std::uint64_t clone = routines[collision_slot::kCloneCompositePart];
    const std::uint64_t set_radius = routines[collision_slot::kSetCylinderRadius];
    const std::uint64_t refit = routines[collision_slot::kRefitComposite];
    WheelCollisionState first;
    if (located != nullptr) first = *located;
    if (clone == 0 || set_radius == 0 || refit == 0 ||
        (located == nullptr &&
         !locate_wheel_collision(routines, vehicle, wheels, requested, first))) {
        message = kUnavailable;
        return false;
    }

    // A lookup stands until the game is asked to change something: only a clone, a resize or a
    // refit makes the next one read again.
    bool cloned = false;
    for (const WheelCylinder& w : first.wheels) {
        // Skips wheels already at size, so they keep their shared cylinder, and wheels that
        // already have their own clone.
        if (w.needs_resize == 0 || w.current != w.archetype) continue;
        std::uint64_t ignored = 0;
        if (!call_game_word2(clone, 0, first.holder, w.part_index, ignored)) {
            message = kCloneFailed;
            return false;
        }
        cloned = true;
    }

    WheelCollisionState owned = first;
    // After a clone the pointers in first still name the shared cylinders, so the state is read
    // again. A different owner, holder or composite means the vehicle's collision was replaced
    // meanwhile, and nothing is resized.
    if (cloned && (!locate_wheel_collision(routines, vehicle, wheels, requested, owned) ||
                   !same_objects(first, owned))) {
        message = kLifetimeChanged;
        return false;
    }
    // A shared cylinder is never resized: that would resize every vehicle of the model.
    for (const WheelCylinder& w : owned.wheels) {
        if (w.needs_resize != 0 && w.current == w.archetype) {
            message = kSharedRefused;
            return false;
        }
    }

    for (std::size_t i = 0; i < 4; ++i) {
        const WheelCylinder& w = owned.wheels[i];
        if (w.needs_resize == 0) continue;
        const float half_width = requested[i][2] * 0.5f;
        // The half width is stored first and the routine then receives the radius less that half
        // width: for radius 0.35 and width 0.25, 0.125 is stored and 0.225 is passed. The lookup
        // afterwards expects the full 0.35 in the radius field.
        if (!store_game_f32(w.current + kCylinderHalfWidth, half_width) ||
            !call_game_word_real(set_radius, 0, w.current, requested[i][0] - half_width)) {
            message = kResizeFailed;
            return false;
        }
        // Set after the first successful resize, so the caller sees true even if a later wheel,
        // the refit or the final check fails.
        changed = true;
        ++dimension_counters().collision_updates;
    }

    // collision_retry forces the refit and the confirming lookup even when no cylinder needed a
    // resize.
    const bool refitted = changed || collision_retry;
    if (refitted) {
        std::uint64_t ignored = 0;
        // The bit goes into the composite, while the refit routine is called with the owner; both
        // must succeed.
        if (!or_game_byte(owned.composite + kCompositeRefitFlags, kRefitBit) ||
            !call_game_word2(refit, 0, owned.owner, 0, ignored)) {
            message = kRefitFailed;
            return false;
        }
    }

    // Nothing resized or refitted: the lookup just made already shows every cylinder at size.
    WheelCollisionState verified = owned;
    // After a refit the sizes are read back from the game, and the containers must still be the
    // same. If that lookup fails, matches is already false and the loop below cannot turn it true
    // again.
    bool matches =
        !refitted || (locate_wheel_collision(routines, vehicle, wheels, requested, verified) &&
                      same_objects(owned, verified));
    for (const WheelCylinder& w : verified.wheels)
        if (w.needs_resize != 0) matches = false;
    if (!matches) {
        message = kNoMatch;
        return false;
    }
    return true;
}

}  // namespace rakoda
