#include "host/plugin_directory.h"

#include <stdexcept>

#include "platform/module.h"

namespace rakoda {

std::filesystem::path locate_plugin_directory() {
    std::filesystem::path module_file;
    switch (platform::own_module_file(module_file)) {
        case platform::ModulePathStatus::no_module:
            throw std::runtime_error("Cannot locate plugin module");
        case platform::ModulePathStatus::no_path:
            throw std::runtime_error("Cannot locate plugin path");
        case platform::ModulePathStatus::ok:
            break;
    }
    // A path that is relative or whose root is cut short (Wine reports a module loaded from a
    // share as "UNC\server\share\...") would put the data below the current folder instead.
    if (!is_fully_qualified(module_file.native()))
        throw std::runtime_error("Cannot locate plugin path");
    return parent_directory(module_file) / "rakoda";
}

}  // namespace rakoda
