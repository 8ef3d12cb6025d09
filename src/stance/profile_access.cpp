/*
 * Ties the profile store to the directory held in the plugin state, so callers pass just a vehicle
 * key.
 */
#include "stance/profile_access.h"

#include <filesystem>
#include <stdexcept>

#include "host/plugin_state.h"
#include "store/profile_directory.h"

namespace rakoda {
namespace {

// Checked anew on each call, so a missing directory surfaces as an exception here instead of as a
// dereferenced empty optional.
const std::filesystem::path& profile_directory() {
    const PluginState& state = plugin_state();
    if (!state.profile_directory) throw std::runtime_error("Profile directory unavailable");
    return *state.profile_directory;
}

}  // namespace

std::optional<StanceSettings> load_vehicle_profile(const VehicleKey& key) {
    return load_profile(profile_directory(), key);
}

void save_vehicle_profile(const VehicleKey& key, const StanceSettings& settings) {
    save_profile(profile_directory(), key, settings);
}

bool erase_vehicle_profile(const VehicleKey& key) {
    return erase_profile(profile_directory(), key);
}

}  // namespace rakoda
