#pragma once
// Vehicles the player has left keep their stance: each heavy tick revisits them.

#include <optional>

#include "geometry/wheel_binding.h"
#include "loftra/loftra_settings.h"
#include "stance/stance_settings.h"

namespace rakoda {

struct ParkedVehicle {
    StanceBinding binding;
    StanceSettings settings;
    StanceSettings last_pushed_settings;
    bool applied = false;
    bool unavailable_reported = false;  // one warning per episode, cleared by a good apply
    VehicleCapture capture;
    bool profile_read = false;
    StanceSettings saved_settings;  // as the tracked vehicle's
    LoftraState loftra;
    // The Loftra load is retried every heavy tick; its error is logged once, until it loads.
    bool loftra_error_reported = false;
};

// Same reference, same game object, same model and plate: the same vehicle.
bool same_vehicle_identity(const VehicleCapture& a, const VehicleCapture& b);

// Adopts the further vehicle the game reports for the player when it has a profile. Returns the
// capture it took when the vehicle stays out of the parked list, so that this heavy tick writes
// nothing to it before tracking, which may take that capture for the car the player sits in.
std::optional<VehicleCapture> adopt_reported_vehicle();

// Drops parked vehicles that are gone or replaced and keeps the others' stance applied.
void maintain_parked_vehicles();

}  // namespace rakoda
