/*
 * Builds a throwaway game folder with the plugin and its menu template copied in, and deletes it
 * when the object is destroyed. The constructor sets the three paths first, because the directory
 * and copy steps derive theirs from them. The file listing is returned as one sorted text, so two
 * states of a folder can be compared as strings.
 */
#include "game_folder.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace host {
namespace fs = std::filesystem;

fs::path temporary_folder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    return fs::path(std::wstring(temp, length));
}

GameFolder::GameFolder(const Shipment& shipment, const std::wstring& name, const Place& place) {
    static unsigned counter = 0;
    const fs::path folder = place.folder.empty() ? temporary_folder() : place.folder;
    // The process id separates hosts running at once, the counter the folders of one host.
    const std::wstring own = L"rakoda-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(counter++);
    base_ = folder / own;
    root_ = base_ / name;
    // The DLL is copied through this path, so it must lead to the same directory as root_.
    seen_root_ = (place.seen_as.empty() ? folder : place.seen_as) / own / name;
    fs::create_directories(data() / L"ui");
    fs::create_directories(scripts() / L".data");
    fs::copy_file(shipment.dll, plugin_file());
    fs::copy_file(shipment.ui_template, data() / L"ui" / L"rakoda.luau");
}

GameFolder::~GameFolder() {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
}

std::string list_files(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file()) {
            const std::u8string name = it->path().lexically_relative(folder).generic_u8string();
            names.emplace_back(name.begin(), name.end());
        }
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& n : names) text += n + "\n";
    return text;
}

}  // namespace host
