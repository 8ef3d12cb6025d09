#pragma once
// The vehicle's own wheel collision: the four wheel cylinders of its composite collision, made
// the vehicle's own (cloned from the model's shared archetype) before they are resized.

#include <array>
#include <cstdint>
#include <string>

#include "geometry/dimension_routines.h"
#include "geometry/wheel_binding.h"

namespace rakoda {

struct WheelCylinder {
    std::uint32_t part_index = 0;
    std::uint64_t current = 0;
    std::uint64_t archetype = 0;
    float radius = 0.0f;
    float half_width = 0.0f;
    std::uint8_t needs_resize = 0;
};

struct WheelCollisionState {
    std::uint64_t owner = 0;      // F
    std::uint64_t holder = 0;     // G
    std::uint64_t composite = 0;  // B
    std::array<WheelCylinder, 4> wheels{};
};

using WheelPointers = std::array<std::uint64_t, 4>;
using RequestedDimensions = std::array<NativeDimensions, 4>;

// Only reads (and asks the game for the collision owner).
bool locate_wheel_collision(CollisionRoutines routines, std::uint64_t vehicle,
                            const WheelPointers& wheels, const RequestedDimensions& requested,
                            WheelCollisionState& state);

// Clones shared cylinders that must change, resizes the owned ones, refits the composite and
// proves the result by a fresh lookup. `changed` tells whether any cylinder was resized.
// `located`: a lookup of the same request with nothing written or called since, or none.
bool update_wheel_collision(CollisionRoutines routines, std::uint64_t vehicle,
                            const WheelPointers& wheels, const RequestedDimensions& requested,
                            bool& changed, std::string& message, bool collision_retry,
                            const WheelCollisionState* located = nullptr);

}  // namespace rakoda
