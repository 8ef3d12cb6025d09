#pragma once
// The two functions the host knows the plugin by.

#include <cstdint>

#include "host/host_api.h"

#if defined(_WIN32)
#define RAKODA_EXPORT __declspec(dllexport)
#else
#define RAKODA_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
RAKODA_EXPORT std::int32_t vorn_plugin_init(const rakoda::HostApi* api, rakoda::PluginInfo* info);
RAKODA_EXPORT void vorn_plugin_shutdown(const rakoda::HostApi* api);
}
