#pragma once
// The tracked vehicle's profile, in the profile directory resolved at start-up.

#include <optional>

#include "stance/stance_settings.h"

namespace rakoda {

// Raises when the directory could not be resolved at start-up, or the profile is unreadable.
std::optional<StanceSettings> load_tracked_profile();
void save_tracked_profile(const StanceSettings& settings);
bool erase_tracked_profile();

}  // namespace rakoda
