#include "sim/host/game_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace vornsim {

namespace fs = std::filesystem;

std::filesystem::path make_temp_directory(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return fs::path(pattern);
}

GameFolder::GameFolder(const fs::path& parent, const fs::path& plugin_file,
                       const fs::path& data_dir)
    : root_(parent / "game"), plugin_name_(plugin_file.filename()) {
    fs::create_directories(plugins());
    fs::create_directories(scripts());
    fs::copy_file(plugin_file, this->plugin_file(), fs::copy_options::overwrite_existing);
    fs::create_directories(data());
    fs::copy(data_dir, data(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace vornsim
