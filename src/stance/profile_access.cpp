#include "stance/profile_access.h"

#include <filesystem>
#include <stdexcept>

#include "host/plugin_state.h"
#include "store/profile_directory.h"

namespace rakoda {
namespace {

const std::filesystem::path& profile_directory() {
    const PluginState& state = plugin_state();
    if (!state.profile_directory) throw std::runtime_error("Profile directory unavailable");
    return *state.profile_directory;
}

const VehicleKey& tracked_key() {
    const PluginState& state = plugin_state();
    if (!state.tracked_key) throw std::runtime_error("No vehicle is tracked");
    return *state.tracked_key;
}

}  // namespace

std::optional<StanceSettings> load_tracked_profile() {
    return load_profile(profile_directory(), tracked_key());
}

void save_tracked_profile(const StanceSettings& settings) {
    save_profile(profile_directory(), tracked_key(), settings);
}

bool erase_tracked_profile() { return erase_profile(profile_directory(), tracked_key()); }

}  // namespace rakoda
