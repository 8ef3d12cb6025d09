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

class GameFolder {
  public:
    // `name` is the folder's own name below a fresh directory of the system's temporary folder;
    // `location` replaces the temporary folder when given.
    GameFolder(const Shipment& shipment, const std::wstring& name,
               const std::filesystem::path& location = {});
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path plugin_file() const { return root_ / L"plugins" / L"rakoda.dll"; }
    std::filesystem::path data() const { return root_ / L"plugins" / L"rakoda"; }
    std::filesystem::path scripts() const { return root_ / L"scripts"; }

  private:
    std::filesystem::path base_;
    std::filesystem::path root_;
};

// Every regular file below `folder`, as paths relative to it with "/" between segments.
std::string list_files(const std::filesystem::path& folder);

}  // namespace host
