#include "platform/module.h"

#include <dlfcn.h>

namespace rakoda::platform {

ModulePathStatus own_module_file(std::filesystem::path& out) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&own_module_file), &info) == 0)
        return ModulePathStatus::no_module;
    if (info.dli_fname == nullptr || info.dli_fname[0] == '\0') return ModulePathStatus::no_path;
    out = info.dli_fname;
    return ModulePathStatus::ok;
}

}  // namespace rakoda::platform
