// Plugin locations on a share ("\\server\share\...") and behind the long-path prefix
// ("\\?\C:\..."): every directory the plugin owns keeps its root, saves land below it, and a
// root cut short is refused rather than replaced.

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "check.h"
#include "geometry/observation.h"
#include "host/plugin_state.h"
#include "scratch_directory.h"
#include "store/path_text.h"
#include "store/profile_directory.h"
#include "store/vehicle_key.h"
#include "ui/ui_script_install.h"

namespace rakoda::wintest {
namespace {

namespace fs = std::filesystem;

struct Directories {
    fs::path plugin, profiles, loftra, diagnostics, scripts;
};

// Each directory the plugin derives from the file of its module.
Directories directories_of(const fs::path& module_file) {
    Directories d;
    d.plugin = parent_directory(module_file) / L"rakoda";
    d.profiles = resolve_profile_directory(d.plugin / L"profiles");
    d.loftra = d.plugin / L"airlift";
    d.diagnostics = d.plugin / L"diagnostics";
    d.scripts = ui_scripts_directory(d.plugin);
    return d;
}

void check_roots_kept() {
    for (const std::wstring root :
         {L"\\\\server\\share", L"\\\\?\\C:", L"\\\\?\\UNC\\server\\share"}) {
        const Directories d = directories_of(root + L"\\game\\plugins\\rakoda.dll");
        CHECK(d.plugin.native() == root + L"\\game\\plugins\\rakoda");
        CHECK(d.profiles.native() == root + L"\\game\\plugins\\rakoda\\profiles");
        CHECK(d.loftra.native() == root + L"\\game\\plugins\\rakoda\\airlift");
        CHECK(d.diagnostics.native() == root + L"\\game\\plugins\\rakoda\\diagnostics");
        CHECK(d.scripts.native() == root + L"\\game\\scripts");
        // A plugin at the root of the share.
        const Directories top = directories_of(root + L"\\rakoda.dll");
        CHECK(top.plugin.native() == root + L"\\rakoda");
        CHECK(top.scripts.native() == root + L"\\scripts");
    }
}

// A profile saved, loaded and erased in `directory`, which must be the same folder as `seen`.
void check_save_lands(const fs::path& directory, const fs::path& seen) {
    const VehicleKey key{0x1234, "AB 12"};
    StanceSettings settings;
    settings.front_height_mm = -20;
    const fs::path profiles = resolve_profile_directory(directory);
    save_profile(profiles, key, settings);
    CHECK(fs::exists(seen / L"0000000000001234__4142203132.ini"));
    CHECK(load_profile(profiles, key) == settings);
    CHECK(erase_profile(profiles, key));
    CHECK(!fs::exists(seen / L"0000000000001234__4142203132.ini"));
}

// The menu script and a diagnostic capture written below a "\\?\" plugin folder.
void check_script_and_capture(const fs::path& game) {
    const fs::path plugin = game / L"plugins" / L"rakoda";
    fs::create_directories(plugin / L"ui");
    {
        std::ofstream(plugin / L"ui" / L"rakoda.luau", std::ios::binary)
            << "local a = @STANCE_ADDRESS@\nlocal s = \"@STANCE_SESSION@\"\n";
    }
    const fs::path prefixed = L"\\\\?\\" + plugin.native();
    install_ui_script(prefixed);
    CHECK(fs::exists(game / L"scripts" / L"rakoda.luau"));
    CHECK(plugin_state().ui_bridge.command_file_path.native() ==
          L"\\\\?\\" + (game / L"scripts" / L".data" / L"rakoda.json").native());
    write_observation(prefixed / L"diagnostics" / L"capture_1", VehicleCapture{},
                      WheelSnapshots{});
    CHECK(fs::exists(plugin / L"diagnostics" / L"capture_1" / L"observation.txt"));
}

void check_saves() {
    ScratchDirectory scratch(L"rakoda-paths");
    const fs::path seen = scratch.path() / L"game" / L"plugins" / L"rakoda" / L"profiles";
    check_save_lands(L"\\\\?\\" + seen.native(), seen);
    check_script_and_capture(scratch.path() / L"game");

    // tools/wine-tests.sh maps a share to a local folder; without it this part cannot run.
    const wchar_t* share = _wgetenv(L"RAKODA_TEST_SHARE");
    const wchar_t* share_folder = _wgetenv(L"RAKODA_TEST_SHARE_FOLDER");
    if (share == nullptr || share_folder == nullptr) {
        skip("a save on a share", "no share mapped");
        return;
    }
    const fs::path below = fs::path(L"game") / L"plugins" / L"rakoda" / L"profiles";
    check_save_lands(fs::path(share) / below, fs::path(share_folder) / below);
    check_save_lands(fs::path(L"\\\\?\\UNC\\" + std::wstring(share + 2)) / below,
                     fs::path(share_folder) / below);
}

void check_refusals() {
    for (const wchar_t* cut : {L"\\\\server", L"\\\\?\\UNC\\server\\"}) {
        bool refused = false;
        try {
            resolve_profile_directory(cut);
        } catch (const fs::filesystem_error& e) {
            refused = std::string(e.what()).find("absolute") != std::string::npos;
        }
        CHECK(refused);
    }
    CHECK(make_directories(L"\\\\server") == std::errc::invalid_argument);
    CHECK(make_directories(L"\\\\?\\") == std::errc::invalid_argument);
}

}  // namespace

void check_paths() {
    check_roots_kept();
    check_saves();
    check_refusals();
}

}  // namespace rakoda::wintest
