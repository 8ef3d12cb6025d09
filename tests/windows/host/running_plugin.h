#pragma once
// The usual arrangement of one check: a game folder, the plugin loaded from it and started
// with a well-formed host table. Shut down (if still running) and unloaded at the end.

#include <cstdint>
#include <string>

#include "game_folder.h"
#include "host_table.h"
#include "menu_client.h"
#include "plugin_module.h"

namespace host {

class RunningPlugin {
  public:
    RunningPlugin(const Shipment& shipment, const std::wstring& folder_name = L"game",
                  const Place& place = {});
    ~RunningPlugin();
    RunningPlugin(const RunningPlugin&) = delete;
    RunningPlugin& operator=(const RunningPlugin&) = delete;

    // vorn_plugin_init with the table; its result.
    std::int32_t start();
    void shutdown();
    // Ticks at 60 a second.
    void run_ticks(int count);

    GameFolder folder;
    PluginModule plugin;
    HostTable table;
    MenuClient menu;
    alignas(8) unsigned char info[info::kRecordSize]{};

  private:
    bool running_ = false;
};

}  // namespace host
