/*
 * Maps a vehicle key to one file in a profile directory and moves settings between that file and
 * memory. Loading and saving first bring the key to its normal form, so differently typed plates
 * of one car reach the same file. Conversion and validation of the text belong to the profile
 * format code, and the write itself to the atomic replacement. Nothing is cached between calls,
 * and failures leave as exceptions.
 */
#include "store/profile_directory.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/file_read.h"
#include "platform/files.h"
#include "store/atomic_file.h"
#include "store/path_text.h"
#include "store/profile_format.h"
#include "store/vehicle_key.h"

namespace rakoda {

std::filesystem::path resolve_profile_directory(const std::filesystem::path& directory) {
    if (directory.empty()) throw std::invalid_argument("Profile directory is empty");
    std::filesystem::path absolute;
    // A nonzero code means failure and becomes an exception that carries the path as it was given.
    if (const std::error_code error = platform::full_path(directory, absolute))
        throw std::filesystem::filesystem_error("absolute", directory, error);
    // A root the runtime cannot name a folder below is refused, never replaced by another.
    const std::optional<std::filesystem::path> normal = normalize_lexically(absolute);
    if (!normal)
        throw std::filesystem::filesystem_error("absolute", directory,
                                                std::make_error_code(std::errc::invalid_argument));
    return *normal;
}

std::optional<StanceSettings> load_profile(const std::filesystem::path& directory,
                                           const VehicleKey& key) {
    const VehicleKey normalized = normalize_vehicle_key(key);
    const std::filesystem::path file = directory / profile_file_name(normalized);
    if (!probe_regular_file(file)) return std::nullopt;

    // One byte more than allowed tells an oversized file from one that fits exactly.
    std::string bytes(kMaxProfileBytes + 1, '\0');
    std::size_t length = 0;
    // The file can be replaced after the probe, so its kind is judged again while reading; a
    // failure here raises instead of looking like a missing profile.
    switch (platform::read_file_prefix(file, bytes, length)) {
        case platform::FileRead::ok:
            break;
        case platform::FileRead::cannot_open:
            throw std::runtime_error("Cannot open profile for reading");
        case platform::FileRead::not_regular:  // put there since the probe
            throw std::runtime_error("Profile path is not a regular file");
        case platform::FileRead::cannot_read:
            throw std::runtime_error("Cannot read profile");
    }
    // The unread tail still holds zero bytes, and parse_profile refuses a text containing one. A
    // file of 4096 bytes passes the size check below, one of 4097 or more does not.
    bytes.resize(length);
    if (bytes.size() > kMaxProfileBytes) throw std::runtime_error("Profile is too large");
    return parse_profile(bytes, normalized);
}

void save_profile(const std::filesystem::path& directory, const VehicleKey& key,
                  const StanceSettings& settings) {
    const VehicleKey normalized = normalize_vehicle_key(key);
    // Checked before the file is replaced, so out-of-range settings raise while the stored profile
    // is still untouched.
    check_stance_bounds(settings);
    replace_file_atomically(directory / profile_file_name(normalized),
                            format_profile(normalized, settings));
}

bool erase_profile(const std::filesystem::path& directory, const VehicleKey& key) {
    const std::filesystem::path file = directory / profile_file_name(key);
    if (!probe_regular_file(file)) return false;
    std::error_code error;
    std::filesystem::remove(file, error);
    // A failed removal raises, which leaves false for the case where the probe found no regular
    // file.
    if (error) throw std::filesystem::filesystem_error("remove", file, error);
    return true;
}

}  // namespace rakoda
