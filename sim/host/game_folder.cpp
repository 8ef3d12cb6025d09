/*
 * Builds the temporary folder and the game folder layout that a plugin is run from, copying the
 * plugin and its data into place.
 */
#include "sim/host/game_folder.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vornsim {

namespace fs = std::filesystem;

// A random name that nothing holds yet, created by this call (so never one someone else made),
// readable by its owner only.
std::filesystem::path make_temp_directory(const char* prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path =
            fs::temp_directory_path() / (std::string(prefix) + "." + std::to_string(random()));
        std::error_code error;
        // False means that the name exists or creation failed; both lead to another random name,
        // up to 100 times.
        if (fs::create_directory(path, error)) {
            fs::permissions(path, fs::perms::owner_all, error);
            if (error) throw std::runtime_error("cannot restrict " + path.string());
            return path;
        }
    }
    throw std::runtime_error("no fresh temporary directory");
}

GameFolder::GameFolder(const fs::path& parent, const fs::path& plugin_file,
                       const fs::path& data_dir)
    : root_(parent / "game"), plugin_name_(plugin_file.filename()) {
    fs::create_directories(plugins());
    fs::create_directories(scripts());
    // The parameter hides the method of the same name, so `this->` picks the destination. Its
    // folder must already exist, as copy_file creates none.
    fs::copy_file(plugin_file, this->plugin_file(), fs::copy_options::overwrite_existing);
    fs::create_directories(data());
    fs::copy(data_dir, data(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace vornsim
