#pragma once
// A vehicle's render object as the game lays it out: groups of components, among them the tire
// and rim controllers that draw the wheels at the sizes they hold.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/game/object_placement.h"
#include "sim/game/sim_memory.h"
#include "sim/game/vehicle_design.h"

namespace vornsim {

namespace render_field {
inline constexpr std::uint64_t kVehicleRender = 0x28;  // in the vehicle
inline constexpr std::uint64_t kOwner = 0x848;
inline constexpr std::uint64_t kGroupCount = 0x854;
inline constexpr std::uint64_t kGroups = 0x858;
inline constexpr std::uint64_t kKind = 0xB14;
inline constexpr std::uint64_t kGroupComponentCount = 0x14;
inline constexpr std::uint64_t kGroupComponents = 0x18;
inline constexpr std::uint64_t kComponentOrder = 0x54;
inline constexpr std::uint64_t kControllerWheels = 0x70;
inline constexpr std::uint64_t kControllerSlotCount = 0x124;
inline constexpr std::uint64_t kControllerSlots = 0x128;
inline constexpr std::uint64_t kEntryId = 0x00;
inline constexpr std::uint64_t kEntrySizes = 0x20;
inline constexpr std::uint64_t kEntryType = 0x8C;
}  // namespace render_field

class RenderObject {
  public:
    // Draws the wheels (by their render ids) at the sizes they hold now; the object itself is
    // taken from `placer`.
    RenderObject(std::uint64_t image_base, std::uint64_t vehicle,
                 const std::vector<std::uint64_t>& wheels, WheelControllers controllers,
                 ObjectPlacer& placer);

    std::uint64_t address() const { return object_->address(); }
    // The live controllers, 0 when there is none.
    std::uint64_t tire() const { return tire_; }
    std::uint64_t rim() const { return rim_; }
    std::vector<SimBlock*> blocks() const { return {object_->block(), parts_.get()}; }

    // The streamed controllers go live.
    void finish_streaming();
    // Twice the width the live tire controller draws the wheel with this render id at, and
    // twice the rim radius the rim controller draws it at; zero without a live controller.
    std::array<float, 2> drawn(std::uint32_t wheel_id) const;
    // The live controllers redraw the wheels at the sizes they hold now.
    void redraw(const std::vector<std::uint64_t>& wheels) const;

  private:
    std::uint64_t take(std::uint64_t size);
    std::uint64_t add_controller(std::uint64_t type, std::int32_t order, bool rim,
                                 const std::vector<std::uint64_t>& wheels);

    std::uint64_t image_base_;
    std::unique_ptr<PlacedObject> object_;
    std::unique_ptr<SimBlock> parts_;
    std::uint64_t next_ = 0;
    std::uint64_t tire_ = 0;
    std::uint64_t rim_ = 0;
    std::vector<std::uint64_t> streamed_;
};

// The game's mesh refresh: every wheel entry of the controller takes the size of the wheel it
// draws. A controller of another kind, or a render object that is not its own, faults.
void refresh_mesh(std::uint64_t image_base, std::uint64_t controller, std::uint64_t render,
                  const std::vector<std::uint64_t>& wheels, bool rim);

}  // namespace vornsim
