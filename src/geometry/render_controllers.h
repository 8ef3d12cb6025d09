#pragma once
// The tire and rim render controllers of a vehicle's render object, which draw the wheels and
// must follow their dimensions.

#include <array>
#include <cstdint>
#include <optional>

#include "geometry/wheel_collision.h"

namespace rakoda {

struct RenderControllers {
    std::uint64_t render_object = 0;
    std::uint64_t tire = 0;
    std::uint64_t rim = 0;
    bool tire_differs = false;
    bool rim_differs = false;
};

using WheelRenderIds = std::array<std::uint32_t, 4>;

// True only when exactly one tire and one rim controller were found and every rule held. A
// controller differs when what it draws is not the requested size. `wheel_ids` are the four
// wheels' render ids. `render_object`: the vehicle's render field as a read of the same
// operation found it with nothing written since; without it the field is read here.
bool find_render_controllers(std::uint64_t image_base, std::uint64_t vehicle,
                             std::optional<std::uint64_t> render_object,
                             const WheelRenderIds& wheel_ids, const RequestedDimensions& requested,
                             RenderControllers& found);

// Both mesh refreshes; false on a fault.
bool refresh_render_meshes(const DimensionRoutines& routines, const RenderControllers& found);

}  // namespace rakoda
