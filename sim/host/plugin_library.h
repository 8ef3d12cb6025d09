#pragma once
// The plugin loaded as a host loads it: dlopen (LoadLibraryW), then the two entry points found by
// name. On Windows its reads of this process are answered as Windows answers them, also under
// Wine (sim/os/win32/process_reads.h), and its clock is the simulation's
// (sim/os/win32/simulated_clock.h), as on Linux.

#include <filesystem>

#include "sim/host/host_abi.h"

namespace vornsim {

class PluginLibrary {
  public:
    using InitFn = std::int32_t (*)(const abi::HostApi*, abi::PluginInfo*);
    using ShutdownFn = void (*)(const abi::HostApi*);

    explicit PluginLibrary(const std::filesystem::path& file);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    std::int32_t init(const abi::HostApi* api, abi::PluginInfo* info) const {
        return init_(api, info);
    }
    void shutdown(const abi::HostApi* api) const { shutdown_(api); }
    // Any other symbol the library exports; null when there is none.
    void* symbol(const char* name) const;

  private:
    void* handle_ = nullptr;
    void* world_imports_ = nullptr;  // its import slots the world answers, on Windows
    InitFn init_ = nullptr;
    ShutdownFn shutdown_ = nullptr;
};

}  // namespace vornsim
