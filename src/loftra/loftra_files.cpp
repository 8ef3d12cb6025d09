/*
 * Reads and writes the per-vehicle settings file and the preset profiles. Loading goes from a
 * size-limited read through parse_loftra_text into a key map, from there into typed settings, then
 * adds the presets and validates the whole. Saving runs the other way: validate, format, replace
 * the file. Slot choices are counted from 0 in memory and from 1 on disk, and the profile file
 * name doubles as the identity inside the settings file. Problems are reported by exceptions,
 * while an absent file simply means defaults or an empty slot.
 */
#include "loftra/loftra_files.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/file_read.h"
#include "platform/files.h"
#include "store/atomic_file.h"
#include "store/profile_directory.h"
#include "store/vehicle_key.h"

namespace rakoda {
namespace {

constexpr const char* kInvalidFile = "Invalid Loftra settings file";
constexpr const char* kTruncated = "Truncated Loftra settings";
constexpr const char* kMalformed = "Malformed Loftra settings";
constexpr const char* kMismatch = "Loftra settings identity/schema mismatch";

// True for a regular file, false for nothing there; anything else raises `refusal`.
bool regular_file_at(const std::filesystem::path& path, const char* refusal) {
    platform::FileKind kind = platform::FileKind::missing;
    // A failed query is refused rather than taken for a missing file, which would make the caller
    // carry on with defaults.
    if (platform::file_kind(path, kind)) throw std::runtime_error(refusal);
    if (kind == platform::FileKind::missing) return false;
    if (kind != platform::FileKind::regular) throw std::runtime_error(refusal);
    return true;
}

std::string read_whole(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw std::filesystem::filesystem_error("file_size", path, error);
    // Turns an oversized file away before its content is read.
    if (size > kMaxLoftraFileBytes) throw std::runtime_error(kInvalidFile);

    // One byte more than allowed tells a file that grew since the size query.
    std::string bytes(kMaxLoftraFileBytes + 1, '\0');
    std::size_t length = 0;
    switch (platform::read_file_prefix(path, bytes, length)) {
        case platform::FileRead::ok:
            break;
        case platform::FileRead::cannot_open:
            throw std::runtime_error("Cannot read Loftra settings");
        case platform::FileRead::not_regular:  // put there since the status query
            throw std::runtime_error(kInvalidFile);
        case platform::FileRead::cannot_read:
            throw std::runtime_error(kTruncated);
    }
    // The length can be 4097 here if the file grew; parse_loftra_text then refuses it for its
    // size.
    bytes.resize(length);
    return bytes;
}

}  // namespace

LoftraFileMap parse_loftra_text(std::string_view text) {
    // The closing line feed is required because a file cut off in the middle of a line lacks it,
    // and a shortened number such as 25 from 2500 would otherwise pass as a value.
    if (text.empty() || text.size() > kMaxLoftraFileBytes || text.back() != '\n' ||
        text.find('\0') != std::string_view::npos)
        throw std::runtime_error(kTruncated);
    LoftraFileMap map;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');  // the text ends with a line feed
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // Split at the first equals sign, so "a=b=c" gives key "a" with value "b=c". The value may
        // be empty; the key may not.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) throw std::runtime_error(kMalformed);
        // emplace leaves an existing entry alone and reports false, which is how a repeated key is
        // noticed.
        const bool added =
            map.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)))
                .second;
        if (!added) throw std::runtime_error(kMalformed);
    }
    return map;
}

namespace {

std::filesystem::path settings_path(const std::filesystem::path& directory,
                                    const std::string& name) {
    return directory / "vehicles" / name;
}

// A preset profile carries the six axle values; its wheel values are neutral.
StanceSettings preset_profile(const StanceWorkingValues& values) {
    return from_working_values(values, StanceSettings{});
}

// `key` brings its own leading line feed and equals sign: each call ends the line before it and
// leaves its own open.
void append_line(std::string& out, const char* key, std::int32_t value) {
    out += key;
    out += std::to_string(value);
}

}  // namespace

const std::string& loftra_file_value(const LoftraFileMap& map, const std::string& key) {
    const auto it = map.find(key);
    // Our own text: library wordings for a missing key differ between runtimes.
    if (it == map.end()) throw std::out_of_range("invalid map<K, T> key");
    return it->second;
}

std::optional<LoftraFileMap> read_loftra_file(const std::filesystem::path& path) {
    if (!regular_file_at(path, kInvalidFile)) return std::nullopt;
    return parse_loftra_text(read_whole(path));
}

std::int32_t parse_loftra_integer(const LoftraFileMap& map, const std::string& key) {
    const std::string& text = loftra_file_value(map, key);
    // from_chars takes exactly an optional minus and digits: no plus sign, no blanks.
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Stopping before the end refuses trailing text such as "12x", and a number too large for 32
    // bits comes back as an error, not a wrapped value.
    if (text.empty() || error != std::errc{} || stop != end)
        throw std::runtime_error("Invalid Loftra integer");
    return value;
}

bool parse_loftra_boolean(const LoftraFileMap& map, const std::string& key) {
    const std::int32_t value = parse_loftra_integer(map, key);
    if (value != 0 && value != 1) throw std::runtime_error("Invalid Loftra boolean");
    return value == 1;
}

std::filesystem::path loftra_preset_directory(const std::filesystem::path& directory,
                                              std::size_t index) {
    // Slot indexes 0 to 2 map to directories "1" to "3".
    if (index >= kLoftraSlots) throw std::invalid_argument("Invalid preset slot");
    return resolve_profile_directory(directory / "presets" / std::to_string(index + 1));
}

LoftraSettings loftra_settings_from_file(const LoftraFileMap& file, const std::string& identity) {
    LoftraSettings s;
    const bool r = file.count("reference_set") != 0;
    const bool p = file.count("parked") != 0;
    const bool sound = file.count("sound") != 0;
    // Seven keys are always required. The height reference adds three, and "parked" and "sound"
    // one each, so a file from format_loftra_settings has 10 + 1 = 11. As keys are unique and each
    // expected one is looked up below, an equal count also rules out unknown keys.
    const std::size_t expected = (r ? 10u : 7u) + (p ? 1u : 0u) + (sound ? 1u : 0u);
    if (file.size() != expected) throw std::runtime_error(kMismatch);
    // The identity ties the content to its file name, so a settings file copied to another
    // vehicle's name is refused.
    if (loftra_file_value(file, "schema") != "1" || loftra_file_value(file, "identity") != identity)
        throw std::runtime_error(kMismatch);
    s.automatic = parse_loftra_boolean(file, "automatic");
    if (sound) parse_loftra_boolean(file, "sound");  // older files: checked, then ignored
    if (p) {
        const std::int32_t v = parse_loftra_integer(file, "parked");
        if (v < 0 || v > 3) throw std::runtime_error("Invalid Parked preset");
        // The file stores 0 for no parked preset and 1 to 3 for the slots; in memory these are -1
        // and 0 to 2.
        s.parked = v - 1;
    }
    // Plain subtraction could overflow on a hostile value; validation refuses it anyway.
    s.moving = static_cast<std::int32_t>(std::int64_t{parse_loftra_integer(file, "moving")} - 1);
    s.stopped = static_cast<std::int32_t>(std::int64_t{parse_loftra_integer(file, "stopped")} - 1);
    s.duration_ms = parse_loftra_integer(file, "duration_ms");
    s.order = parse_loftra_integer(file, "order");
    if (r) {
        s.reference_set = parse_loftra_boolean(file, "reference_set");
        s.native_front_mm = parse_loftra_integer(file, "native_front_mm");
        s.native_rear_mm = parse_loftra_integer(file, "native_rear_mm");
    }
    return s;
}

LoftraSettings load_loftra_settings(const std::filesystem::path& directory, const VehicleKey& key) {
    LoftraSettings s;
    const std::string name = profile_file_name(key);
    // No settings file leaves the defaults in place, and the presets are still looked for.
    if (const std::optional<LoftraFileMap> m = read_loftra_file(settings_path(directory, name)))
        s = loftra_settings_from_file(*m, name);
    load_loftra_presets(directory, key, s.presets);
    // Runs after the presets are filled in, so the check sees the choices and the stored slots
    // together.
    validate_loftra_settings(s);
    return s;
}

void load_loftra_presets(const std::filesystem::path& directory, const VehicleKey& key,
                         std::array<LoftraPreset, kLoftraSlots>& presets) {
    for (std::size_t index = 0; index < kLoftraSlots; ++index) {
        const std::optional<StanceSettings> profile =
            load_profile(loftra_preset_directory(directory, index), key);
        // The slot is left as the caller passed it; an earlier `stored` flag is not cleared here.
        if (!profile) continue;
        presets[index].stored = true;
        presets[index].values = to_working_values(*profile);
    }
}

std::string format_loftra_settings(const std::string& identity, const LoftraSettings& s) {
    // Keys and their number must match what loftra_settings_from_file accepts. The three reference
    // lines are written even when no reference is set, because "reference_set" alone would fail
    // its count.
    std::string out = "schema=1\nidentity=";
    out += identity;
    append_line(out, "\nautomatic=", s.automatic ? 1 : 0);
    append_line(out, "\nmoving=", s.moving + 1);
    append_line(out, "\nstopped=", s.stopped + 1);
    append_line(out, "\nparked=", s.parked + 1);
    append_line(out, "\nduration_ms=", s.duration_ms);
    append_line(out, "\norder=", s.order);
    append_line(out, "\nreference_set=", s.reference_set ? 1 : 0);
    append_line(out, "\nnative_front_mm=", s.native_front_mm);
    append_line(out, "\nnative_rear_mm=", s.native_rear_mm);
    out += "\n";
    return out;
}

void save_loftra_settings(const std::filesystem::path& directory, const VehicleKey& key,
                          const LoftraSettings& s) {
    // Refuses bad settings before the file on disk is touched, so the last good one survives.
    validate_loftra_settings(s);
    const std::string name = profile_file_name(key);
    replace_file_atomically(settings_path(directory, name), format_loftra_settings(name, s));
}

void save_loftra_preset(const std::filesystem::path& directory, const VehicleKey& key,
                        std::size_t index, const StanceWorkingValues& values) {
    if (index >= kLoftraSlots) throw std::out_of_range("Invalid preset slot");
    // Default settings with just this slot filled put the values through the same validation that
    // loading uses, before anything is written.
    LoftraSettings check;
    check.presets[index] = LoftraPreset{true, values};
    validate_loftra_settings(check);
    save_profile(loftra_preset_directory(directory, index), key, preset_profile(values));
}

void erase_loftra_data(const std::filesystem::path& directory, const VehicleKey& key) {
    // The presets go first and the settings file last. A raise on the way leaves the rest in
    // place, and the call can be repeated because absent files are accepted.
    for (std::size_t index = 0; index < kLoftraSlots; ++index)
        erase_profile(loftra_preset_directory(directory, index), key);
    const std::filesystem::path file = settings_path(directory, profile_file_name(key));
    // Anything but a regular file raises here, since remove would also delete an empty directory.
    if (!regular_file_at(file, "Invalid Loftra settings path")) return;
    std::error_code error;
    // A file that vanished since the check is no error: remove then returns false and leaves
    // `error` clear.
    std::filesystem::remove(file, error);
    if (error) throw std::filesystem::filesystem_error("remove", file, error);
}

}  // namespace rakoda
