/*
 * Lays out wheel collision as raw bytes in simulated game memory and imitates the game routines
 * that change it. A model's archetype block holds four wheel cylinders and a table that finds them
 * by key; each vehicle gets its own composite, whose part array points at those shared cylinders
 * and at boxes of its own. Cloning or repointing copies a shape into the vehicle's clone block and
 * swaps the pointer in the part array, so later writes through that part stay with this vehicle. A
 * refit then recomputes the composite's bounds, but only while the refit flag is set.
 */
#include "sim/game/wheel_collision.h"

#include <algorithm>
#include <cstring>

#include "sim/game/sim_image.h"
#include "sim/game/wheel_sizes.h"

namespace vornsim {
namespace {

namespace cf = collision_field;

constexpr std::uint64_t kTableInBlock = 0x100;
constexpr std::uint64_t kArchetypeCylinders = 0x3000;
// Also the number of bytes a clone copies, so it must cover the last shape field used here, the
// half width, which ends at 0x30.
constexpr std::uint64_t kShapeStride = 0x40;
constexpr std::uint64_t kOwnerInBlock = 0x10;
constexpr std::uint64_t kShapeInBlock = 0x400;
constexpr std::uint64_t kKeysInBlock = 0x200;
constexpr std::uint64_t kPartsInBlock = 0x200;
constexpr std::uint64_t kBoxesInBlock = 0x800;
constexpr std::uint64_t kCompositeBounds = 0xA0;  // the game's own, refreshed by a refit
// Reaches just past the bounds float at 0xA0, so a moved composite takes its bounds along. It must
// not exceed kMovedComposite, or the copy would overlap its source.
constexpr std::uint64_t kCompositeSize = 0xA4;
constexpr std::uint64_t kMovedComposite = 0x100;  // where a replacing composite is built
constexpr std::uint64_t kBoxShapeType = 0x667B000;
constexpr std::uint8_t kCylinderKindValue = 8;
constexpr std::uint8_t kBoxKindValue = 3;
constexpr std::uint8_t kRefitBit = 0x04;
constexpr std::size_t kCloneCapacity = 16;
// Starts past all sixteen clone slots, at 0x400, so repointed copies never overwrite a clone.
constexpr std::uint64_t kRepointedParts = kShapeStride * kCloneCapacity;  // in the clones' block

// Part order of the composite: chassis boxes with keys of their own between the wheels.
constexpr int kNoWheel = -1;
// Read by part index: part 1 is wheel 2, part 3 wheel 0, part 4 wheel 3 and part 6 wheel 1. Part
// order is therefore not wheel order, and wheel_parts keeps the reverse mapping.
constexpr int kPartWheel[9] = {kNoWheel, 2, kNoWheel, 0, 3, kNoWheel, 1, kNoWheel, kNoWheel};
// The zeros at parts 1, 3, 4 and 6 are placeholders that the archetype's wheel keys replace. Wheel
// keys start at 8, so they never equal a box key.
constexpr std::int16_t kBoxKeys[9] = {-1, 0, 2, 0, 0, -1, 0, 4, 5};

void build_shape(std::uint64_t at, std::uint64_t type, std::uint8_t kind, float radius,
                 float half_width) {
    poke<std::uint64_t>(at, type);
    poke<std::uint8_t>(at + cf::kCylinderKind, kind);
    poke<float>(at + cf::kCylinderRadius, radius);
    poke<float>(at + cf::kCylinderHalfWidth, half_width);
}

}  // namespace

ModelArchetype::ModelArchetype(std::uint64_t image_base, std::uint64_t model,
                               const std::array<std::array<float, 2>, 4>& sizes)
    : block_(std::make_unique<SimBlock>(4 * page_size())) {
    // Each model numbers its wheels' collision keys differently.
    const auto first = static_cast<std::uint16_t>(8 + (model % 5) * 8);
    // For model 7, first is 8 + 2 * 8 = 24, so wheels 0 to 3 get keys 26, 24, 27 and 25. The
    // largest possible key is 43, whose table entry still lies well below the cylinders at 0x3000.
    keys_ = {static_cast<std::uint16_t>(first + 2), first, static_cast<std::uint16_t>(first + 3),
             static_cast<std::uint16_t>(first + 1)};
    const std::uint64_t table = holder() + kTableInBlock;
    poke<std::uint64_t>(holder() + cf::kArchetypeTable, table);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint64_t c = holder() + kArchetypeCylinders + kShapeStride * i;
        build_shape(c, image_base + game_rva::kCylinderShapeType, kCylinderKindValue, sizes[i][0],
                    sizes[i][1]);
        poke<std::uint64_t>(table + cf::kArchetypeFirst + cf::kArchetypeStride * keys_[i], c);
    }
}

std::uint64_t ModelArchetype::cylinder(std::size_t wheel) const {
    return holder() + kArchetypeCylinders + kShapeStride * wheel;
}

// Once a model has its archetype, `sizes` and `image_base` are ignored. The returned reference
// stays valid as more models are added, because the map owns each archetype through a pointer and
// never erases one.
const ModelArchetype& ModelArchetypes::of(std::uint64_t image_base, std::uint64_t model,
                                          const std::array<std::array<float, 2>, 4>& sizes) {
    auto& slot = by_model_[model];
    if (!slot) slot = std::make_unique<ModelArchetype>(image_base, model, sizes);
    return *slot;
}

std::vector<SimBlock*> ModelArchetypes::blocks() const {
    std::vector<SimBlock*> all;
    for (const auto& entry : by_model_) all.push_back(entry.second->block());
    return all;
}

// Needs at least four wheel addresses, since `wheels.at` throws on fewer. The members take their
// objects from the placer in declaration order.
VehicleCollision::VehicleCollision(std::uint64_t image_base, const ModelArchetype& archetype,
                                   const std::vector<std::uint64_t>& wheels, ObjectPlacer& placer)
    : owner_(placer.take()),
      holder_(placer.take()),
      composite_(placer.take()),
      clones_(placer.take()) {
    CollisionObjects& o = objects_;
    o.owner = owner_->address() + kOwnerInBlock;
    o.holder = holder_->address();
    o.composite = composite_->address();
    o.keys = o.holder + kKeysInBlock;
    o.parts = o.composite + kPartsInBlock;
    o.archetype_table = archetype.holder() + kTableInBlock;
    const std::uint64_t shape = owner_->address() + kShapeInBlock;

    poke<std::uint64_t>(o.owner + cf::kOwnerShape, shape);
    poke<std::uint64_t>(shape + cf::kShapeComposite, o.composite);
    poke<std::uint64_t>(o.owner + cf::kOwnerHolder, o.holder);
    poke<std::uint64_t>(o.owner + cf::kOwnerArchetype, archetype.holder());
    poke<std::uint64_t>(o.holder + cf::kHolderOwner, o.owner);
    poke<std::uint64_t>(o.holder + cf::kHolderComposite, o.composite);
    poke<std::uint64_t>(o.holder + cf::kHolderKeys, o.keys);
    poke<std::uint8_t>(o.composite + cf::kCompositeKind, 6);
    poke<std::uint64_t>(o.composite + cf::kCompositeParts, o.parts);
    poke<std::uint16_t>(o.composite + cf::kCompositePartCount, 9);

    for (std::uint32_t m = 0; m < 9; ++m) {
        const int wheel = kPartWheel[m];
        std::int16_t key = kBoxKeys[m];
        std::uint64_t part = 0;
        if (wheel == kNoWheel) {
            part = composite_->address() + kBoxesInBlock + kShapeStride * m;
            build_shape(part, image_base + kBoxShapeType, kBoxKindValue, 0.9f, 0.4f);
        } else {
            // The same key goes into the wheel and into the composite's key array, so that wheel,
            // part and archetype table entry can be matched to one another.
            key = static_cast<std::int16_t>(archetype.key(static_cast<std::size_t>(wheel)));
            part = archetype.cylinder(static_cast<std::size_t>(wheel));
            o.wheel_parts[static_cast<std::size_t>(wheel)] = m;
            poke<std::uint16_t>(
                wheels.at(static_cast<std::size_t>(wheel)) + wheel_size_field::kCollisionKey,
                archetype.key(static_cast<std::size_t>(wheel)));
        }
        poke<std::int16_t>(o.keys + cf::kKeyEntrySize * m, key);
        poke<std::uint64_t>(o.parts + sizeof(std::uint64_t) * m, part);
    }
    // The first refit needs the flag and the finished part array. The counter is then reset, so
    // refits() counts only those after construction.
    poke<std::uint8_t>(o.composite + cf::kCompositeFlags, kRefitBit);
    refit();
    refits_ = 0;
}

// The archetype's block is left out because the vehicle only borrows it.
std::vector<SimBlock*> VehicleCollision::blocks() const {
    return {owner_->block(), holder_->block(), composite_->block(), clones_->block()};
}

void VehicleCollision::clone_part(std::uint32_t index, CollisionQuirk quirk) {
    const auto count = peek<std::uint16_t>(objects_.composite + cf::kCompositePartCount);
    if (index >= count || clone_count_ == kCloneCapacity || quirk == CollisionQuirk::clone_ignored)
        return;
    const std::uint64_t source =
        peek<std::uint64_t>(objects_.parts + sizeof(std::uint64_t) * index);
    // Slots are never given back: cloning the same part twice uses two, and after sixteen clones
    // further calls do nothing.
    const std::uint64_t clone = clones_->address() + kShapeStride * clone_count_++;
    std::memcpy(reinterpret_cast<void*>(clone), reinterpret_cast<const void*>(source),
                kShapeStride);
    poke<std::uint64_t>(objects_.parts + sizeof(std::uint64_t) * index, clone);
    // The second index wraps round: cloning part 8 of 9 also overwrites part 0.
    if (quirk == CollisionQuirk::clone_reappears)
        poke<std::uint64_t>(objects_.parts + sizeof(std::uint64_t) * ((index + 1) % count), clone);
    if (quirk == CollisionQuirk::clone_moves_composite &&
        objects_.composite == composite_->address())
        move_composite();
}

void VehicleCollision::repoint_wheel_part(std::size_t wheel) {
    const std::uint64_t slot = objects_.parts + sizeof(std::uint64_t) * objects_.wheel_parts[wheel];
    // Wheel 1 alternates between offsets 0x480 and 0x4C0 of the clone block. Taking turns keeps
    // the source, which may be the previous copy, apart from the destination.
    const std::uint64_t copy =
        clones_->address() + kRepointedParts + kShapeStride * (2 * wheel + repoints_[wheel]++ % 2);
    std::memcpy(reinterpret_cast<void*>(copy),
                reinterpret_cast<const void*>(peek<std::uint64_t>(slot)), kShapeStride);
    poke<std::uint64_t>(slot, copy);
}

// Only the header moves; the copied pointer still names the same part array. Both the holder and
// the shape must be redirected, or the two paths to the composite would disagree. The old header
// keeps its bytes, so an address read earlier still shows plausible but stale data.
void VehicleCollision::move_composite() {
    const std::uint64_t moved = composite_->address() + kMovedComposite;
    std::memcpy(reinterpret_cast<void*>(moved), reinterpret_cast<const void*>(objects_.composite),
                kCompositeSize);
    poke<std::uint64_t>(objects_.holder + cf::kHolderComposite, moved);
    poke<std::uint64_t>(peek<std::uint64_t>(objects_.owner + cf::kOwnerShape) + cf::kShapeComposite,
                        moved);
    objects_.composite = moved;
}

void VehicleCollision::refit() {
    const std::uint64_t flags = objects_.composite + cf::kCompositeFlags;
    if ((peek<std::uint8_t>(flags) & kRefitBit) == 0) return;
    float bounds = 0.0f;
    const auto count = peek<std::uint16_t>(objects_.composite + cf::kCompositePartCount);
    for (std::uint32_t m = 0; m < count; ++m) {
        const std::uint64_t part = peek<std::uint64_t>(objects_.parts + sizeof(std::uint64_t) * m);
        // Boxes are skipped, so their larger radius of 0.9 never sets the bounds; with no cylinder
        // among the parts the bounds become zero.
        if (peek<std::uint8_t>(part + cf::kCylinderKind) == kCylinderKindValue)
            bounds = std::max(bounds, peek<float>(part + cf::kCylinderRadius));
    }
    poke<float>(objects_.composite + kCompositeBounds, bounds);
    poke<std::uint8_t>(flags, static_cast<std::uint8_t>(peek<std::uint8_t>(flags) & ~kRefitBit));
    ++refits_;
}

// A core radius of 0.25 with a stored half width of 0.12 gives 0.37, so a new half width has to be
// written first. The composite's bounds do not follow until a flagged refit.
void set_cylinder_radius(std::uint64_t cylinder, float core_radius) {
    poke<float>(cylinder + cf::kCylinderRadius,
                core_radius + peek<float>(cylinder + cf::kCylinderHalfWidth));
}

std::array<float, 2> cylinder_size(std::uint64_t cylinder) {
    return {peek<float>(cylinder + cf::kCylinderRadius),
            peek<float>(cylinder + cf::kCylinderHalfWidth)};
}

}  // namespace vornsim
