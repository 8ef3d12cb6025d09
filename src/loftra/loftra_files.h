#pragma once
// Loftra data on disk: one small key and value settings file per vehicle below "vehicles", and
// each preset as an ordinary profile in the slot's directory below "presets".

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "loftra/loftra_settings.h"
#include "stance/stance_settings.h"

namespace rakoda {

inline constexpr std::size_t kMaxLoftraFileBytes = 4096;

using LoftraFileMap = std::map<std::string, std::string>;

// Empty when nothing is at the path; raises on anything else that is not a sound key and value
// file. Also reads the files of the preset keys and pad chords.
std::optional<LoftraFileMap> read_loftra_file(const std::filesystem::path& path);

// The text of a key and value file: line-feed lines (a carriage return before the line feed
// is dropped), blank lines skipped, "key=value" with a key that is not empty and occurs once.
LoftraFileMap parse_loftra_text(std::string_view text);

// A missing key raises std::out_of_range("invalid map<K, T> key"), in each of these three.
const std::string& loftra_file_value(const LoftraFileMap& map, const std::string& key);
std::int32_t parse_loftra_integer(const LoftraFileMap& map, const std::string& key);
bool parse_loftra_boolean(const LoftraFileMap& map, const std::string& key);

std::filesystem::path loftra_preset_directory(const std::filesystem::path& directory,
                                              std::size_t index);

// The settings a settings file of the vehicle named `identity` holds: no presets, not validated.
LoftraSettings loftra_settings_from_file(const LoftraFileMap& file, const std::string& identity);

// The presets stored for the vehicle, slot by slot into `presets`; raises at the first that
// cannot be read, keeping the slots before it.
void load_loftra_presets(const std::filesystem::path& directory, const VehicleKey& key,
                         std::array<LoftraPreset, kLoftraSlots>& presets);

LoftraSettings load_loftra_settings(const std::filesystem::path& directory, const VehicleKey& key);

// The eleven-line settings file; the presets are written by save_loftra_preset.
std::string format_loftra_settings(const std::string& identity, const LoftraSettings& s);
void save_loftra_settings(const std::filesystem::path& directory, const VehicleKey& key,
                          const LoftraSettings& s);
void save_loftra_preset(const std::filesystem::path& directory, const VehicleKey& key,
                        std::size_t index, const StanceWorkingValues& values);

// The three preset profiles and the settings file; nothing there is not an error.
void erase_loftra_data(const std::filesystem::path& directory, const VehicleKey& key);

}  // namespace rakoda
