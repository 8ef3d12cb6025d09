#pragma once
// Profiles on disk: one file per vehicle in a resolved directory, loaded, saved and erased.

#include <filesystem>
#include <optional>

#include "stance/stance_settings.h"

namespace rakoda {

inline constexpr std::size_t kMaxProfileBytes = 4096;

// Absolute and lexically normalized, without consulting the disk; the directory need not exist.
std::filesystem::path resolve_profile_directory(const std::filesystem::path& directory);

// Empty when the vehicle has no profile file; raises on a file that cannot be read or parsed,
// which is left as it is.
std::optional<StanceSettings> load_profile(const std::filesystem::path& directory,
                                           const VehicleKey& key);

// Checks the bounds, then writes the profile atomically; creates the directory if missing.
void save_profile(const std::filesystem::path& directory, const VehicleKey& key,
                  const StanceSettings& settings);

// True when a profile file was removed, false when there was none.
bool erase_profile(const std::filesystem::path& directory, const VehicleKey& key);

}  // namespace rakoda
