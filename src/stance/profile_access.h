#pragma once
// Profiles of game vehicles, in the profile directory resolved at start-up.

#include <optional>

#include "stance/stance_settings.h"

namespace rakoda {

// Each raises when the directory could not be resolved at start-up, or as the store does
// (which normalizes the key itself).
std::optional<StanceSettings> load_vehicle_profile(const VehicleKey& key);
void save_vehicle_profile(const VehicleKey& key, const StanceSettings& settings);
bool erase_vehicle_profile(const VehicleKey& key);

}  // namespace rakoda
