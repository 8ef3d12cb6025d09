#pragma once
// The air suspension's work of one tick for one remembered vehicle, and for all of them.

#include "geometry/wheel_binding.h"
#include "host/natives.h"
#include "loftra/loftra_settings.h"
#include "stance/stance_settings.h"

namespace rakoda {

// Takes the native reference when needed, lets the automatic mode decide, advances the motion
// and writes the values reached; a refused write pauses the motion where it is.
void loftra_vehicle_step(LoftraState& loftra, StanceBinding& binding, StanceSettings& settings,
                         VehicleRef vehicle, bool& applied, double dt, bool tracked);

// The tracked vehicle first, then every parked one in list order; nothing while the game asks
// the plugin to stand down.
void step_all_loftra_vehicles(double dt);

}  // namespace rakoda
