/*
 * Loads the plugin's module, finds its two entry points by name and releases it again. A failed
 * load or lookup leaves null pointers, so loaded() must be true before init() or shutdown() is
 * called.
 */
#include "plugin_module.h"

namespace host {

PluginModule::PluginModule(const std::filesystem::path& file) : file_(file) {
    module_ = LoadLibraryW(file.c_str());
    if (module_ == nullptr) return;
    init_ = reinterpret_cast<InitFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "vorn_plugin_init")));
    shutdown_ = reinterpret_cast<ShutdownFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "vorn_plugin_shutdown")));
}

bool PluginModule::unload() {
    if (module_ == nullptr) return true;
    const BOOL freed = FreeLibrary(module_);
    module_ = nullptr;
    init_ = nullptr;
    shutdown_ = nullptr;
    // FreeLibrary may drop just one of several references, so the file must also no longer be
    // found.
    return freed && GetModuleHandleW(file_.c_str()) == nullptr;
}

}  // namespace host
