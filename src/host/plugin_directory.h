#pragma once

#include <filesystem>

#include "store/path_text.h"

namespace rakoda {

// The folder of the plugin file joined with "rakoda"; all plugin data lives below it.
std::filesystem::path locate_plugin_directory();

}  // namespace rakoda
