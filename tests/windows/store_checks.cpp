// The store's writer end to end on the real file system.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "check.h"
#include "platform/file_read.h"
#include "scratch_directory.h"
#include "store/atomic_file.h"
#include "store/profile_directory.h"
#include "store/vehicle_key.h"

namespace rakoda::wintest {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no specified order, so callers compare the list only against a single
// name or check its size.
std::vector<std::wstring> names_in(const fs::path& dir) {
    std::vector<std::wstring> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().native());
    return names;
}

std::string contents(const fs::path& path) {
    char buffer[256];
    std::size_t length = 0;
    CHECK(platform::read_file_prefix(path, buffer, length) == platform::FileRead::ok);
    return std::string(buffer, length);
}

void check_atomic_replace(const fs::path& dir) {
    const fs::path target = dir / "nested" / "file.ini";
    // The nested folder does not exist yet, so the first call must create it; the second call
    // meets an existing file.
    replace_file_atomically(target, "first");
    replace_file_atomically(target, "second");
    CHECK(contents(target) == "second");
    // Exactly one name proves that neither replacement left a temporary file beside the target.
    CHECK(names_in(target.parent_path()) == std::vector<std::wstring>{L"file.ini"});
}

void check_profile_round_trip(const fs::path& dir) {
    const VehicleKey key{0x1F2E3D4C, "ab 12"};
    StanceSettings settings;
    settings.front_height_mm = -35;
    settings.rear_camber_tenths = 42;
    settings.front_wheel_width_percent = 130;

    // The caller passes a folder that has not been created, so loading must report no profile
    // instead of failing, and the first save must create the folder.
    CHECK(!load_profile(dir, key).has_value());
    save_profile(dir, key, settings);
    CHECK(load_profile(dir, key) == settings);
    settings.rear_height_mm = 12;
    save_profile(dir, key, settings);
    CHECK(load_profile(dir, key) == settings);
    // The second save must overwrite the first one's file; a count of 2 would mean a stray or
    // duplicate profile.
    CHECK(names_in(dir).size() == 1);
    // Saving used the key as written, while erasing gets its normalized form, so success here
    // shows that both lead to the same file.
    CHECK(erase_profile(dir, normalize_vehicle_key(key)));
    CHECK(!load_profile(dir, key).has_value());
    CHECK(!erase_profile(dir, normalize_vehicle_key(key)));
}

void check_directory_at_target(const fs::path& dir) {
    const VehicleKey key{0x77, "DIR"};
    const std::string name = profile_file_name(normalize_vehicle_key(key));
    // An empty directory takes the exact name the profile would be saved under, which forces the
    // save to refuse.
    fs::create_directory(dir / name);
    std::string message;
    try {
        save_profile(dir, key, StanceSettings{});
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    CHECK(message == "Profile path is not a regular file");
    // The refused save must leave the directory in place and empty, with no temporary file next to
    // it.
    CHECK(names_in(dir) == std::vector<std::wstring>{fs::path(name).native()});
    CHECK(fs::is_empty(dir / name));
}

}  // namespace

void check_store() {
    const ScratchDirectory atomic(L"rakoda-atomic");
    check_atomic_replace(atomic.path());
    const ScratchDirectory profiles(L"rakoda-profiles");
    check_profile_round_trip(profiles.path() / "profiles");
    const ScratchDirectory refused(L"rakoda-refused");
    check_directory_at_target(refused.path());
}

}  // namespace rakoda::wintest
