/*
 * Opens the plugin's shared library and resolves both entry points during construction, so a
 * finished object always has them to call.
 */
#include "sim/host/plugin_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace vornsim {

PluginLibrary::PluginLibrary(const std::filesystem::path& file) {
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    init_ = reinterpret_cast<InitFn>(dlsym(handle_, "vorn_plugin_init"));
    shutdown_ = reinterpret_cast<ShutdownFn>(dlsym(handle_, "vorn_plugin_shutdown"));
    if (init_ == nullptr || shutdown_ == nullptr) {
        // The destructor does not run for a constructor that throws, so the handle has to be
        // closed here.
        dlclose(handle_);
        throw std::runtime_error("plugin lacks vorn_plugin_init or vorn_plugin_shutdown");
    }
}

PluginLibrary::~PluginLibrary() {
    dlclose(handle_);
}

void* PluginLibrary::symbol(const char* name) const {
    return dlsym(handle_, name);
}

}  // namespace vornsim
