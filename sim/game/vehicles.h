#pragma once
// The vehicles of the simulated game and the player among them, with the world events that
// change them behind a plugin's back.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "host/natives.h"
#include "sim/game/driving.h"
#include "sim/game/sim_memory.h"
#include "sim/game/vehicle_design.h"
#include "sim/game/wheels.h"

namespace vornsim {

namespace vehicle_field {
inline constexpr std::uint64_t kModelHolder = 0x20;
inline constexpr std::uint64_t kModel = 0x60;  // in the model holder
inline constexpr std::uint64_t kId = 0x9C;
}  // namespace vehicle_field

namespace plate_field {
inline constexpr std::uint64_t kNext = 0x08;   // in the holder
inline constexpr std::uint64_t kInner = 0x28;  // in the next object
inline constexpr std::uint64_t kText = 0x80;   // from the inner object
}  // namespace plate_field

struct SimVehicle {
    SimVehicle(rakoda::VehicleRef ref, std::uint32_t id, const VehicleDesign& design);

    rakoda::VehicleRef ref;
    std::uint32_t id = 0;
    Driving driving;
    std::unique_ptr<SimBlock> body;
    std::unique_ptr<SimBlock> plate;
    WheelSet wheel_set;
    VehicleObjects objects;

    std::vector<SimBlock*> blocks() const;
    void refresh_objects();
};

class VehicleWorld {
  public:
    VehicleWorld();

    rakoda::VehicleRef create(const VehicleDesign& design);
    void remove(rakoda::VehicleRef ref);
    // Deletes the vehicle behind `ref` and creates another one under the same reference.
    void reuse_reference(rakoda::VehicleRef ref, const VehicleDesign& design);

    rakoda::EntityRef character() const { return character_; }
    rakoda::EntityRef switch_character();
    void enter(rakoda::VehicleRef ref);
    void leave() { occupied_ = rakoda::VehicleRef{}; }
    rakoda::VehicleRef occupied() const { return occupied_; }
    // The vehicle the player last sat in, while it exists.
    rakoda::VehicleRef last_vehicle() const;
    bool stand_down() const { return stand_down_; }
    void set_stand_down(bool on) { stand_down_ = on; }

    SimVehicle& at(rakoda::VehicleRef ref) const;
    SimVehicle* find(rakoda::VehicleRef ref) const;
    SimVehicle* find_by_id(std::uint32_t id) const;
    SimBlock& block_holding(std::uint64_t address) const;

  private:
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    static Key key_of(rakoda::VehicleRef ref) { return {ref.first, ref.second}; }
    std::unique_ptr<SimVehicle> build(rakoda::VehicleRef ref, const VehicleDesign& design);

    std::map<Key, std::unique_ptr<SimVehicle>> vehicles_;
    std::map<std::uint32_t, SimVehicle*> by_id_;
    rakoda::EntityRef character_;
    rakoda::VehicleRef occupied_;
    rakoda::VehicleRef last_vehicle_;
    bool stand_down_ = false;
    std::uint64_t next_serial_ = 1;
};

}  // namespace vornsim
