// FreeLibrary and a second load, and game folders whose names hold spaces, CJK and emoji.

#include <optional>
#include <string>

#include "host_checks.h"
#include "running_plugin.h"

namespace host {
namespace {

// A whole life in one folder: start, script, a command, shutdown, unload.
void check_life_in(const Shipment& shipment, const std::wstring& folder_name) {
    std::string first_session;
    {
        RunningPlugin p(shipment, folder_name);
        if (!CHECK(p.plugin.loaded())) return;
        if (!CHECK(p.start() == 0)) return;
        CHECK(p.menu.load_script());
        first_session = p.menu.session();
        const std::uint32_t id = p.menu.send("status");
        p.run_ticks(3);
        const std::optional<BlockCopy> now = p.menu.read();
        CHECK(now && now->u32(block::kLastCommandId) == id);
        p.shutdown();
        CHECK(p.plugin.unload());

        // Loaded again from the same folder: a fresh module, a new session, a fresh script.
        PluginModule again(p.folder.plugin_file());
        if (!CHECK(again.loaded())) return;
        HostTable table;
        alignas(8) unsigned char info[info::kRecordSize]{};
        CHECK(again.init(table.api(), info) == 0);
        MenuClient menu(p.folder.scripts(), shipment.ui_template);
        CHECK(menu.load_script());
        CHECK(menu.session() != first_session);
        // The old file's commands were of the earlier session: none of them counts.
        table.tick(1.0 / 60);
        table.tick(1.0 / 60);
        const std::optional<BlockCopy> fresh = menu.read();
        CHECK(fresh && fresh->u32(block::kLastCommandId) == 0);
        again.shutdown(table.api());
        CHECK(again.unload());
    }
}

void run(const Shipment& shipment) {
    for (const wchar_t* name : {L"game", L"Program Files (x86)\\My Game",
                                L"\u30b2\u30fc\u30e0 \u6e2c\u8a66",  // katakana and CJK
                                L"\U0001F697 \U0001F3C1 race"}) {    // emoji: surrogate pairs
        check_life_in(shipment, name);
    }
}

}  // namespace

HOST_CHECKS("unload, reload and folder names", run);

}  // namespace host
