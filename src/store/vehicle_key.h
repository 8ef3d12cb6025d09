#pragma once
// The one form in which a vehicle key is stored, compared and used for a file name.

#include "stance/stance_settings.h"

namespace rakoda {

// Upper-cases and trims the plate; throws std::invalid_argument for a zero model, a plate
// longer than 8 bytes, unsupported characters or an empty plate.
VehicleKey normalize_vehicle_key(const VehicleKey& key);

}  // namespace rakoda
