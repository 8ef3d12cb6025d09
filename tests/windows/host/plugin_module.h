#pragma once
// rakoda.dll loaded with LoadLibraryW and released with FreeLibrary, as a host loads a plugin.

#include <windows.h>

#include <filesystem>

#include "host_abi.h"

namespace host {

class PluginModule {
  public:
    explicit PluginModule(const std::filesystem::path& file);
    ~PluginModule() { unload(); }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Both entry points were found.
    bool loaded() const { return init_ != nullptr && shutdown_ != nullptr; }
    std::int32_t init(const void* api, void* info) const { return init_(api, info); }
    void shutdown(const void* api) const { shutdown_(api); }
    // FreeLibrary; true when the system has really let go of the module.
    bool unload();

  private:
    std::filesystem::path file_;
    HMODULE module_ = nullptr;
    InitFn init_ = nullptr;
    ShutdownFn shutdown_ = nullptr;
};

}  // namespace host
