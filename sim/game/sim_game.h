#pragma once
// The simulated game process: its image with the routines a plugin calls, the vehicles laid out
// at the build's offsets, the script natives, world events and injected faults. A thin front over
// the game's parts.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sim/game/game_input.h"
#include "sim/game/game_natives.h"
#include "sim/game/game_routines.h"
#include "sim/game/geometry_report.h"
#include "sim/game/image_imports.h"
#include "sim/game/sim_image.h"
#include "sim/game/sim_memory.h"
#include "sim/game/vehicle_design.h"
#include "sim/game/vehicles.h"
#include "sim/game/wheel_report.h"
#include "sim/game/wheels.h"
#include "sim/host/stand_in_host.h"

namespace vornsim {

class SimGame {
  public:
    struct Options {
        bool image_present = true;
        std::uint32_t pe_offset = 0x80;
        // What the image imports; the game's input goes through these slots.
        std::vector<ImportedLibrary> imports = game_imports();
    };

    explicit SimGame(StandInHost& host, Options options);
    explicit SimGame(StandInHost& host) : SimGame(host, Options{}) {}
    ~SimGame();
    SimGame(const SimGame&) = delete;
    SimGame& operator=(const SimGame&) = delete;

    bool image_present() const { return image_ != nullptr; }
    SimImage& image() { return *image_; }
    // The game's window and input reads (only with an image, whose imports they go through).
    GameInput& input() { return *input_; }
    const ImportSlots& import_slots() const { return import_slots_; }

    // Vehicles and the player.
    VehicleRef create_vehicle(const VehicleDesign& design = {}) { return world_.create(design); }
    void delete_vehicle(VehicleRef ref) { world_.remove(ref); }
    // Deletes the vehicle behind `ref` and creates another one under the same reference; with
    // `same_address` the new vehicle object takes the old one's place, as pooled objects do.
    void reuse_reference(VehicleRef ref, const VehicleDesign& design, bool same_address = false) {
        world_.reuse_reference(ref, design, same_address);
    }
    EntityRef player_character() const { return world_.character(); }
    EntityRef switch_character() { return world_.switch_character(); }
    void enter_vehicle(VehicleRef ref) { world_.enter(ref); }
    void leave_vehicle() { world_.leave(); }
    // The vehicle the player sits in; none when on foot.
    VehicleRef occupied_vehicle() const { return world_.occupied(); }
    // What the game reports as the player's last vehicle, which need not be the one the player
    // sits in (entering sets both).
    void set_last_vehicle(VehicleRef ref) { world_.set_last_vehicle(ref); }
    void set_stand_down(bool on) { world_.set_stand_down(on); }
    void set_speed(VehicleRef ref, float metres_per_second) {
        world_.at(ref).driving.speed_mps = metres_per_second;
    }
    // In use: the engine runs.
    void set_in_use(VehicleRef ref, bool in_use) { world_.at(ref).driving.engine_on = in_use; }
    Driving& driving(VehicleRef ref) { return world_.at(ref).driving; }

    // World events behind the plugin's back.
    // New wheel, suspension and strut objects holding the current values; the old ones go.
    void rebuild_wheels(VehicleRef ref);
    // Turns the wheel's current pose basis about its vertical axis.
    void turn_wheel_basis(VehicleRef ref, std::size_t wheel, float degrees) {
        world_.at(ref).wheel_set.turn_basis(wheel, degrees);
    }
    // The Mod Shop's resize: radius, rim radius, width, rim width; the auxiliary dimensions,
    // meshes and contact follow as the game's own resize has them.
    void resize_wheel(VehicleRef ref, std::size_t wheel, std::array<float, 4> native);
    // The game finishes streaming in the vehicle's wheel controllers.
    void finish_render_streaming(VehicleRef ref) {
        if (const auto& render = world_.at(ref).render) render->finish_streaming();
    }
    void set_lowered_suspension(VehicleRef ref, bool on) {
        world_.at(ref).wheel_set.set_lowered(on);
    }

    // Faults.
    void set_page_access(std::uint64_t address, PageAccess access) {
        world_.block_holding(address).set_page_access(address, access);
    }
    void unmap_page(std::uint64_t address) { world_.block_holding(address).unmap_page(address); }
    void fail_routine(std::uint64_t rva, bool fail);
    // The routine returns at once without its effect, as a game build that refuses the call.
    void ignore_routine(std::uint64_t rva, bool ignore);
    void set_collision_quirk(CollisionQuirk quirk);
    // The wheel radii setter moves the wheel's collision part to a copy of its cylinder, as a
    // game that rebuilds a wheel's collision when it is resized would.
    void set_radii_setter_repoints_collision(bool on);
    void short_read_at(std::uint64_t address);
    void end_short_read_at(std::uint64_t address);

    // How often the routine at `rva` was called, faulting calls included.
    std::size_t routine_calls(std::uint64_t rva) const;
    // Runs `action` once, right after the next call of the routine at `rva` had its effect.
    void after_next_call(std::uint64_t rva, std::function<void()> action);

    const VehicleObjects& objects(VehicleRef ref) const { return world_.at(ref).objects; }
    // Every byte of every game object, in a fixed order: what a refusal must leave alone.
    std::vector<std::uint8_t> memory() const;
    VehicleReport report(VehicleRef ref) const { return world_.at(ref).wheel_set.report(); }
    WheelSizesReport wheel_sizes(VehicleRef ref) const {
        return wheel_sizes_report(world_.at(ref));
    }
    // A four-wheel vehicle's render object and collision.
    const RenderObject& render(VehicleRef ref) const { return *world_.at(ref).render; }
    const VehicleCollision& collision(VehicleRef ref) const { return *world_.at(ref).collision; }

  private:
    std::unique_ptr<SimImage> image_;
    ImportSlots import_slots_;
    std::unique_ptr<GameInput> input_;
    VehicleWorld world_;
    std::unique_ptr<GameRoutines> routines_;
    GameNatives natives_;
};

}  // namespace vornsim
