#pragma once
// The canonical form of a vehicle's identity, and the profile file it names.

#include <string>

#include "stance/stance_settings.h"

namespace rakoda {

// Nonzero model; plate upper-cased and trimmed of spaces, 1 to 8 of "A-Z", "0-9" and inner
// spaces. Throws std::invalid_argument otherwise.
VehicleKey normalize_vehicle_key(const VehicleKey& key);

// "<model_hex>__<bytes_hex of the plate>.ini" of the normalized key.
std::string profile_file_name(const VehicleKey& key);

}  // namespace rakoda
