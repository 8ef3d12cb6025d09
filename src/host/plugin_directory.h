#pragma once

#include <filesystem>

namespace rakoda {

// The folder of a file: its last segment and the separators before it removed ("\" and "/"
// both count); a root is kept.
std::filesystem::path parent_directory(const std::filesystem::path& file);

// The folder of the plugin file joined with "rakoda"; all plugin data lives below it.
std::filesystem::path locate_plugin_directory();

}  // namespace rakoda
