#pragma once
// The plugin's own module: where its file lies, and keeping it loaded.

#include <filesystem>

namespace rakoda::platform {

enum class ModulePathStatus { ok, no_module, no_path };

// The file of the module that contains the plugin's code.
ModulePathStatus own_module_file(std::filesystem::path& out);

}  // namespace rakoda::platform
