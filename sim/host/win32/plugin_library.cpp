#include "sim/host/plugin_library.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "sim/os/win32/process_reads.h"
#include "sim/os/win32/simulated_clock.h"

namespace vornsim {
namespace {

// The plugin's import slots the world answers for the system.
struct WorldImports {
    explicit WorldImports(HMODULE module) : reads(module), clock(module) {}
    os::win32::WindowsProcessReads reads;
    os::win32::SimulatedClock clock;
};

}  // namespace

PluginLibrary::PluginLibrary(const std::filesystem::path& file) {
    HMODULE module = LoadLibraryW(file.wstring().c_str());
    if (module == nullptr)
        throw std::runtime_error("LoadLibraryW: error " + std::to_string(GetLastError()));
    handle_ = module;
    // Before the plugin's init, so that no read of it meets Wine's answer and its clock starts
    // on the simulation's.
    world_imports_ = new WorldImports(module);
    init_ = reinterpret_cast<InitFn>(symbol("vorn_plugin_init"));
    shutdown_ = reinterpret_cast<ShutdownFn>(symbol("vorn_plugin_shutdown"));
    if (init_ == nullptr || shutdown_ == nullptr) {
        delete static_cast<WorldImports*>(world_imports_);
        FreeLibrary(module);
        throw std::runtime_error("plugin lacks vorn_plugin_init or vorn_plugin_shutdown");
    }
}

// FreeLibrary unloads it, unless the plugin pinned itself.
PluginLibrary::~PluginLibrary() {
    delete static_cast<WorldImports*>(world_imports_);
    FreeLibrary(static_cast<HMODULE>(handle_));
}

void* PluginLibrary::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace vornsim
