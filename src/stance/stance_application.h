#pragma once
// Applying a vehicle's settings through the geometry writer, rebinding once when the game has
// rebuilt the vehicle's objects. Shared by the tracked vehicle and the parked ones.

#include <string>

#include "geometry/wheel_binding.h"
#include "stance/stance_settings.h"

namespace rakoda {

struct ApplyResult {
    bool applied = false;
    bool recovered = false;  // a recovery took place and helped
};

// `reason` holds the writer's or the recovery's message when the result is not applied.
ApplyResult apply_with_recovery(StanceBinding& binding, const VehicleCapture& capture,
                                const StanceSettings& settings, std::string& reason);

}  // namespace rakoda
