#pragma once
// Applying a vehicle's settings through the geometry writer, rebinding once when the game has
// rebuilt the vehicle's objects. Shared by the tracked vehicle and the parked ones.

#include <string>

#include "geometry/wheel_binding.h"
#include "loftra/loftra_settings.h"
#include "stance/stance_settings.h"

namespace rakoda {

struct ApplyResult {
    bool applied = false;
    bool recovered = false;  // a recovery took place and helped
};

// Full application of the air suspension's current position (the settings when no motion
// runs), relative to the native height reference once the vehicle holds one. `reason` holds
// the writer's or the recovery's message when the result is not applied. `capture_current`:
// nothing was written and no game routine called since `capture` was taken, so the first
// application's verification takes it instead of capturing the vehicle again.
ApplyResult apply_with_recovery(StanceBinding& binding, const VehicleCapture& capture,
                                const StanceSettings& settings, const LoftraState& loftra,
                                std::string& reason, bool capture_current = false);

}  // namespace rakoda
