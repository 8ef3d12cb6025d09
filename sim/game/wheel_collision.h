#pragma once
// The composite collision of the simulated game's vehicles. A vehicle's wheel cylinders start
// out shared with its model's archetype: resizing one in place resizes that wheel on every
// vehicle of the model, which is why a plugin must clone it first.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sim/game/object_placement.h"
#include "sim/game/sim_memory.h"

namespace vornsim {

namespace collision_field {
inline constexpr std::uint64_t kOwnerShape = 0x08;      // in the owner F: shape X
inline constexpr std::uint64_t kShapeComposite = 0x20;  // in X
inline constexpr std::uint64_t kOwnerHolder = 0x170;
inline constexpr std::uint64_t kOwnerArchetype = 0x1A8;  // M; M+0x28 is the table N
inline constexpr std::uint64_t kArchetypeTable = 0x28;
inline constexpr std::uint64_t kHolderOwner = 0x100;
inline constexpr std::uint64_t kHolderComposite = 0x108;
inline constexpr std::uint64_t kHolderKeys = 0x168;
inline constexpr std::uint64_t kCompositeKind = 0x10;
inline constexpr std::uint64_t kCompositeParts = 0x70;
inline constexpr std::uint64_t kCompositePartCount = 0x9A;
inline constexpr std::uint64_t kCompositeFlags = 0x9C;
inline constexpr std::uint64_t kArchetypeFirst = 0x30;
inline constexpr std::uint64_t kArchetypeStride = 80;
inline constexpr std::uint64_t kCylinderKind = 0x10;
inline constexpr std::uint64_t kCylinderRadius = 0x14;
inline constexpr std::uint64_t kCylinderHalfWidth = 0x2C;
inline constexpr std::size_t kKeyEntrySize = 6;
}  // namespace collision_field

// The archetype of one model: its table of wheel cylinders by collision key, shared by every
// vehicle of the model.
class ModelArchetype {
  public:
    // Cylinders sized for these wheels (radius, half width per wheel).
    ModelArchetype(std::uint64_t image_base, std::uint64_t model,
                   const std::array<std::array<float, 2>, 4>& sizes);

    std::uint64_t holder() const { return block_->address(); }  // M
    std::uint16_t key(std::size_t wheel) const { return keys_[wheel]; }
    std::uint64_t cylinder(std::size_t wheel) const;
    SimBlock* block() const { return block_.get(); }

  private:
    std::unique_ptr<SimBlock> block_;
    std::array<std::uint16_t, 4> keys_{};
};

// The archetypes of every model met so far; they outlive the vehicles built from them.
class ModelArchetypes {
  public:
    // The model's archetype, made for these wheel sizes when the model is first met.
    const ModelArchetype& of(std::uint64_t image_base, std::uint64_t model,
                             const std::array<std::array<float, 2>, 4>& sizes);
    std::vector<SimBlock*> blocks() const;

  private:
    std::map<std::uint64_t, std::unique_ptr<ModelArchetype>> by_model_;
};

// What the game does wrong on request, for tests of the plugin's checks.
enum class CollisionQuirk {
    none,
    clone_reappears,        // the clone routine also puts the clone at a second part index
    clone_ignored,          // the clone routine returns without cloning
    clone_moves_composite,  // the clone routine also replaces the composite with a new one
};

struct GameQuirks {
    CollisionQuirk collision = CollisionQuirk::none;
    // The wheel radii setter also moves the wheel's collision part to a copy of its cylinder.
    bool radii_setter_repoints_collision = false;
};

// Addresses of one vehicle's collision objects.
struct CollisionObjects {
    std::uint64_t owner = 0;      // F
    std::uint64_t holder = 0;     // G
    std::uint64_t composite = 0;  // B
    std::uint64_t keys = 0;       // K
    std::uint64_t parts = 0;      // L
    std::uint64_t archetype_table = 0;
    std::array<std::uint32_t, 4> wheel_parts{};  // the part index of each wheel
};

class VehicleCollision {
  public:
    // Gives each wheel its collision key and the composite its parts, the wheels' cylinders
    // the archetype's own; the objects are taken from `placer`.
    VehicleCollision(std::uint64_t image_base, const ModelArchetype& archetype,
                     const std::vector<std::uint64_t>& wheels, ObjectPlacer& placer);

    const CollisionObjects& objects() const { return objects_; }
    std::vector<SimBlock*> blocks() const;

    // The game's routines on this vehicle's collision; `quirk` makes the clone go wrong the way
    // a faulty game might.
    void clone_part(std::uint32_t index, CollisionQuirk quirk);
    // The wheel's part now names a copy of its cylinder, as a game whose size setter rebuilds
    // the wheel's collision leaves it; each wheel has two such places, taken in turn.
    void repoint_wheel_part(std::size_t wheel);
    void refit();
    std::size_t refits() const { return refits_; }

  private:
    // A new composite in place of the old one, as a game that rebuilt it would leave.
    void move_composite();

    std::unique_ptr<PlacedObject> owner_;      // F and its shape X
    std::unique_ptr<PlacedObject> holder_;     // G and the key array
    std::unique_ptr<PlacedObject> composite_;  // B and the part array
    std::unique_ptr<PlacedObject> clones_;
    std::vector<std::uint64_t> own_shapes_;
    std::size_t clone_count_ = 0;
    std::array<std::size_t, 4> repoints_{};
    std::size_t refits_ = 0;
    CollisionObjects objects_;
};

// The game's radius routine: the radius becomes the core radius plus the half width already
// stored.
void set_cylinder_radius(std::uint64_t cylinder, float core_radius);
// A cylinder's radius and half width.
std::array<float, 2> cylinder_size(std::uint64_t cylinder);

}  // namespace vornsim
