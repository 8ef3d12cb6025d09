#pragma once
// A game folder laid out as a player installs the plugin: <root>\plugins\rakoda.dll,
// <root>\plugins\rakoda\ui\rakoda.luau and the host's <root>\scripts\ with its .data folder.
// Removed with all it holds.

#include <filesystem>
#include <string>

namespace host {

// What the build produced and the host installs.
struct Shipment {
    std::filesystem::path dll;
    std::filesystem::path ui_template;
};

// Where a game folder is made, and how the plugin is loaded from there: the same folder may be
// reached as "\\?\C:\..." or through a share ("\\server\share\...").
struct Place {
    std::filesystem::path
        folder;  // where the host makes it; the system's temporary folder if empty
    std::filesystem::path
        seen_as;  // the same folder as the plugin is loaded from; `folder` if empty
};

class GameFolder {
  public:
    // `name` is the folder's own name below a fresh directory of the place.
    GameFolder(const Shipment& shipment, const std::wstring& name, const Place& place = {});
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // The plugin file as the host loads it.
    std::filesystem::path plugin_file() const { return seen_root_ / L"plugins" / L"rakoda.dll"; }
    std::filesystem::path data() const { return root_ / L"plugins" / L"rakoda"; }
    std::filesystem::path scripts() const { return root_ / L"scripts"; }

  private:
    std::filesystem::path base_;
    std::filesystem::path root_;
    std::filesystem::path seen_root_;
};

// The system's temporary folder.
std::filesystem::path temporary_folder();

// Every regular file below `folder`, as paths relative to it with "/" between segments.
std::string list_files(const std::filesystem::path& folder);

}  // namespace host
