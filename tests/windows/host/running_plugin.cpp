/*
 * Builds the game folder first, because the module is loaded from it, then passes one host table
 * to start-up, ticks and shutdown.
 */
#include "running_plugin.h"

namespace host {

RunningPlugin::RunningPlugin(const Shipment& shipment, const std::wstring& folder_name,
                             const Place& place)
    : folder(shipment, folder_name, place),
      plugin(folder.plugin_file()),
      menu(folder.scripts(), shipment.ui_template) {}

RunningPlugin::~RunningPlugin() {
    if (running_) shutdown();
    plugin.unload();
}

std::int32_t RunningPlugin::start() {
    const std::int32_t code = plugin.init(table.api(), info);
    // After a refused start this stays false, and the destructor unloads without calling the
    // plugin's shutdown.
    running_ = code == 0;
    return code;
}

void RunningPlugin::shutdown() {
    plugin.shutdown(table.api());
    running_ = false;
}

void RunningPlugin::run_ticks(int count) {
    for (int i = 0; i < count; ++i) table.tick(1.0 / 60);
}

}  // namespace host
