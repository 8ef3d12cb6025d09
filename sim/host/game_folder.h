#pragma once
// A game install as the host lays it out: <root>/plugins/<plugin file>,
// <root>/plugins/rakoda/ (the plugin's data, UI template included) and <root>/scripts/.

#include <filesystem>

namespace vornsim {

class GameFolder {
  public:
    // Copies the plugin file and its shipped data folder into a new folder below `parent`.
    GameFolder(const std::filesystem::path& parent, const std::filesystem::path& plugin_file,
               const std::filesystem::path& data_dir);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path plugin_file() const { return plugins() / plugin_name_; }
    std::filesystem::path plugins() const { return root_ / "plugins"; }
    std::filesystem::path data() const { return plugins() / "rakoda"; }
    std::filesystem::path scripts() const { return root_ / "scripts"; }

  private:
    std::filesystem::path root_;
    std::filesystem::path plugin_name_;
};

// A fresh, empty directory below the system's temporary folder.
std::filesystem::path make_temp_directory(const char* prefix);

}  // namespace vornsim
