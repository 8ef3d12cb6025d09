#include "host/plugin_state.h"

namespace rakoda {
namespace {
// Namespace scope: built at load, and its destruction is registered with the runtime's exit
// handling right away, so unloading frees it even when shutdown never ran.
PluginState g_state;
}  // namespace

PluginState& plugin_state() {
    return g_state;
}

void log_message(std::int32_t level, std::string_view text) {
    const HostApi* host = g_state.host;
    if (host == nullptr || host->log == nullptr) return;
    const HostStringView view = to_host_view(text);
    host->log(host->user_data, level, &view);
}

}  // namespace rakoda
