#pragma once
// The game's wheel-dimension routines, the ones its Mod Shop uses: wheel radii and width, the
// tire and rim mesh refreshes, the wheel contact, and the collision owner, clone, cylinder
// radius and refit.

#include <cstdint>

#include "sim/game/sim_image.h"
#include "sim/game/vehicles.h"
#include "sim/game/wheel_collision.h"
#include "sim/game/wheel_sizes.h"
#include "sim/os/routines.h"

namespace vornsim {

inline constexpr std::uint64_t kDimensionRoutineRvas[] = {
    game_rva::kSetWheelRadii,      game_rva::kSetWheelWidth,       game_rva::kRefreshTireMesh,
    game_rva::kRefreshRimMesh,     game_rva::kRefreshWheelContact, game_rva::kCollisionOwner,
    game_rva::kCloneCompositePart, game_rva::kSetCylinderRadius,   game_rva::kRefitComposite};

// Runs the routine at `rva`; an address that is none of them faults.
std::uint64_t run_dimension_routine(VehicleWorld& world, const GameQuirks& quirks,
                                    std::uint64_t rva, const os::RoutineArgs& args);

// The Mod Shop's resize of one wheel, redrawn by the vehicle's controllers.
void mod_shop_resize(SimVehicle& vehicle, std::size_t wheel, const WheelDimensions& native);

}  // namespace vornsim
