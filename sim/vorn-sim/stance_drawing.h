#pragma once
// The car's stance as a picture: from the front and from above, to scale, with each wheel's
// position, camber, size and the ride height.

#include <string>

#include "sim/game/geometry_report.h"
#include "sim/game/wheel_report.h"

namespace vornsim {

// An SVG document of a four-wheel vehicle.
std::string draw_stance_svg(const std::string& title, const VehicleReport& geometry,
                            const WheelSizesReport& sizes);

}  // namespace vornsim
