// The plugin loaded from "\\?\C:\..." and from a share ("\\server\share\..."): it starts, installs
// its script in that game folder's scripts folder and talks through the command file there.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "host_checks.h"
#include "running_plugin.h"

namespace host {
namespace {

// The module's file as the system reports it to the plugin.
std::wstring reported_file(const std::filesystem::path& loaded) {
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(GetModuleHandleW(loaded.c_str()), buffer, 32768);
    return std::wstring(buffer, length);
}

bool fully_qualified(const std::wstring& path) {
    return path.rfind(L"\\\\", 0) == 0 || (path.size() > 2 && path[1] == L':' && path[2] == L'\\');
}

// Wine reports a module loaded from a share as "UNC\server\share\...", a relative path: the
// plugin must refuse to keep data below it rather than write below the current folder.
void check_refusal(RunningPlugin& p, const std::wstring& reported) {
    std::printf("  the system reports the plugin as %ls; it must refuse that path\n",
                reported.c_str());
    bool refused = false;
    for (const LogLine& line : p.table.log())
        refused = refused || line == LogLine(3, "Cannot locate plugin path");
    CHECK(refused);
    const std::wstring first = reported.substr(0, reported.find(L'\\'));
    CHECK(GetFileAttributesW(first.c_str()) == INVALID_FILE_ATTRIBUTES);
    CHECK(list_files(p.folder.scripts()).empty());
}

void check_life_at(const Shipment& shipment, const Place& place) {
    RunningPlugin p(shipment, L"game", place);
    if (!CHECK(p.plugin.loaded())) return;
    if (!CHECK(p.start() == 0)) return;
    const std::wstring reported = reported_file(p.folder.plugin_file());
    if (!fully_qualified(reported)) {
        check_refusal(p, reported);
        return;
    }
    // The script install did not complain: every folder it needed was reachable.
    for (const LogLine& line : p.table.log())
        if (!CHECK(line.second.rfind("Rakoda UI startup", 0) != 0))
            std::printf("  from %ls: %s\n", p.folder.plugin_file().c_str(), line.second.c_str());
    if (!CHECK(p.menu.load_script())) return;
    const std::uint32_t id = p.menu.send("status");
    p.run_ticks(3);
    const std::optional<BlockCopy> now = p.menu.read();
    CHECK(now && now->u32(block::kLastCommandId) == id);
    p.shutdown();
    CHECK(list_files(p.folder.scripts()) == ".data/rakoda.json\nrakoda.luau\n");
}

void run(const Shipment& shipment) {
    const std::filesystem::path temp = temporary_folder();
    check_life_at(shipment, {temp, L"\\\\?\\" + temp.native()});

    // tools/wine-tests.sh maps a share to a local folder; without it this part cannot run.
    const wchar_t* share = _wgetenv(L"RAKODA_TEST_SHARE");
    const wchar_t* share_folder = _wgetenv(L"RAKODA_TEST_SHARE_FOLDER");
    if (share == nullptr || share_folder == nullptr) {
        rakoda::wintest::skip("the plugin on a share", "no share mapped");
        return;
    }
    check_life_at(shipment, {share_folder, share});
    check_life_at(shipment, {share_folder, L"\\\\?\\UNC\\" + std::wstring(share + 2)});
}

}  // namespace

HOST_CHECKS("plugin on a share and behind \\\\?\\", run);

}  // namespace host
