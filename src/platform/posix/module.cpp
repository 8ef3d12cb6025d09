#include "platform/module.h"

#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace rakoda::platform {
namespace {

// The file the kernel maps at `address`, always an absolute path; empty when none is found.
std::filesystem::path mapped_file(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::uintptr_t start = 0, end = 0;
        int path_at = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %*s %*s %*s %*s %n", &start, &end,
                        &path_at) != 2 ||
            address < start || address >= end)
            continue;
        std::string_view path = std::string_view(line).substr(static_cast<std::size_t>(path_at));
        constexpr std::string_view kDeleted = " (deleted)";
        if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
        if (!path.starts_with('/')) return {};
        return std::filesystem::path(path);
    }
    return {};
}

}  // namespace

ModulePathStatus own_module_file(std::filesystem::path& out) {
    Dl_info info{};
    const void* code = reinterpret_cast<const void*>(&own_module_file);
    if (dladdr(code, &info) == 0) return ModulePathStatus::no_module;
    if (info.dli_fname == nullptr || info.dli_fname[0] == '\0') return ModulePathStatus::no_path;
    out = info.dli_fname;
    if (out.is_absolute()) return ModulePathStatus::ok;
    // Loaded by a relative name: the loader keeps that name, and the current directory may
    // have moved on since. The kernel's mapping of our own code knows where the file is.
    out = mapped_file(reinterpret_cast<std::uintptr_t>(code));
    return out.empty() ? ModulePathStatus::no_path : ModulePathStatus::ok;
}

}  // namespace rakoda::platform
