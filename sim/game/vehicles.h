#pragma once
// The vehicles of the simulated game and the player among them, with the world events that
// change them behind a plugin's back.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "sim/game/driving.h"
#include "sim/game/entity_ref.h"
#include "sim/game/object_placement.h"
#include "sim/game/render_object.h"
#include "sim/game/sim_memory.h"
#include "sim/game/vehicle_design.h"
#include "sim/game/wheel_collision.h"
#include "sim/game/wheels.h"

namespace vornsim {

namespace vehicle_field {
inline constexpr std::uint64_t kModelHolder = 0x20;
inline constexpr std::uint64_t kModel = 0x60;  // in the model holder
inline constexpr std::uint64_t kId = 0x9C;
}  // namespace vehicle_field

// Bits 17..21 of a vehicle id name its type; the game's by-id routines answer only for this one.
inline constexpr std::uint32_t kVehicleTypeMask = 0x3E0000;
inline constexpr std::uint32_t kVehicleTypeBits = 0x40000;

namespace plate_field {
inline constexpr std::uint64_t kNext = 0x08;   // in the holder
inline constexpr std::uint64_t kInner = 0x28;  // in the next object
inline constexpr std::uint64_t kText = 0x80;   // from the inner object
}  // namespace plate_field

struct SimVehicle {
    SimVehicle(VehicleRef ref, std::uint32_t id, const VehicleDesign& design,
               ObjectPlacer&& placer);

    VehicleRef ref;
    std::uint32_t id = 0;
    Driving driving;
    std::unique_ptr<PlacedObject> body;
    std::unique_ptr<PlacedObject> plate;
    WheelSet wheel_set;
    // Four-wheel vehicles only: what draws the wheels and what they collide with.
    std::unique_ptr<RenderObject> render;
    std::unique_ptr<VehicleCollision> collision;
    VehicleObjects objects;

    std::vector<SimBlock*> blocks() const;
    void refresh_objects();
};

class VehicleWorld {
  public:
    VehicleWorld();

    VehicleRef create(const VehicleDesign& design);
    void remove(VehicleRef ref);
    // Deletes the vehicle behind `ref` and creates another one under the same reference; with
    // `same_address` the new vehicle object takes the old one's place, as pooled objects do.
    void reuse_reference(VehicleRef ref, const VehicleDesign& design, bool same_address = false);

    EntityRef character() const { return character_; }
    EntityRef switch_character();
    void enter(VehicleRef ref);
    void leave() { occupied_ = VehicleRef{}; }
    VehicleRef occupied() const { return occupied_; }
    // The vehicle the player last sat in, while it exists.
    VehicleRef last_vehicle() const;
    void set_last_vehicle(VehicleRef ref) { last_vehicle_ = ref; }
    bool stand_down() const { return stand_down_; }
    void set_stand_down(bool on) { stand_down_ = on; }

    SimVehicle& at(VehicleRef ref) const;
    SimVehicle* find(VehicleRef ref) const;
    SimVehicle* find_by_id(std::uint32_t id) const;
    SimVehicle* find_if(const std::function<bool(const SimVehicle&)>& match) const;
    // Type words of render and collision objects are relative to the game image.
    void set_image_base(std::uint64_t base) { image_base_ = base; }
    std::uint64_t image_base() const { return image_base_; }
    SimBlock& block_holding(std::uint64_t address) const;
    // Every object block of the world: the vehicles' and the model archetypes'.
    std::vector<SimBlock*> blocks() const;

  private:
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    static Key key_of(VehicleRef ref) { return {ref.first, ref.second}; }
    std::unique_ptr<SimVehicle> build(VehicleRef ref, const VehicleDesign& design,
                                      std::unique_ptr<PlacedObject> body = nullptr);

    ModelArchetypes archetypes_;
    std::map<Key, std::unique_ptr<SimVehicle>> vehicles_;
    std::map<std::uint32_t, SimVehicle*> by_id_;
    EntityRef character_;
    VehicleRef occupied_;
    VehicleRef last_vehicle_;
    bool stand_down_ = false;
    std::uint64_t image_base_ = 0;
    std::uint64_t next_serial_ = 1;
};

}  // namespace vornsim
