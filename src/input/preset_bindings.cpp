/*
 * Checks the preset key bindings and moves them to and from their small text file. Loading and
 * saving both go through validate_preset_bindings, so a set that breaks its rules is neither
 * returned nor written.
 */
#include "input/preset_bindings.h"

#include <stdexcept>
#include <string>

#include "loftra/loftra_files.h"
#include "store/atomic_file.h"

namespace rakoda {
namespace {

constexpr const char* kFileName = "bindings.ini";
constexpr const char* kInvalidKey = "Invalid or reserved preset key";
constexpr const char* kDuplicateKey = "Preset keys must be different";
constexpr const char* kInvalidSchema = "Invalid Loftra bindings schema";
// One schema entry plus a key and a modifier entry for each of three slots: 1 + 3 * 2. A change in
// the number of slots must change this too.
constexpr std::size_t kFileKeys = 7;

std::string slot_key(const char* prefix, std::size_t slot) {
    return prefix + std::to_string(slot + 1);
}

}  // namespace

bool is_reserved_preset_key(std::int32_t key) {
    // Key 0 is not reserved, so an empty slot passes validation.
    return (key >= 1 && key <= 7) || (key >= 16 && key <= 18) || key == 117 ||
           (key >= 160 && key <= 165);
}

void validate_preset_bindings(const PresetBindings& bindings) {
    for (std::size_t slot = 0; slot < bindings.size(); ++slot) {
        const PresetBinding& b = bindings[slot];
        if (b.key < 0 || b.key > 254 || b.modifiers < 0 || b.modifiers > 7)
            throw std::invalid_argument(kInvalidKey);
        if (b.key == 0 && b.modifiers != 0) throw std::invalid_argument(kInvalidKey);
        if (is_reserved_preset_key(b.key)) throw std::invalid_argument(kInvalidKey);
        // Key and modifiers are compared together: key 65 with Ctrl and key 65 with Shift can
        // coexist, while two slots of 65 with Ctrl are refused. Empty slots may repeat.
        for (std::size_t earlier = 0; earlier < slot; ++earlier)
            if (b.key != 0 && bindings[earlier] == b) throw std::invalid_argument(kDuplicateKey);
    }
}

PresetBindings load_preset_bindings(const std::filesystem::path& loftra_directory) {
    PresetBindings bindings{};
    const auto file = read_loftra_file(loftra_directory / kFileName);
    if (!file) return bindings;
    if (file->size() != kFileKeys || loftra_file_value(*file, "schema") != "1")
        throw std::runtime_error(kInvalidSchema);
    for (std::size_t slot = 0; slot < bindings.size(); ++slot) {
        bindings[slot].key = parse_loftra_integer(*file, slot_key("key_", slot));
        bindings[slot].modifiers = parse_loftra_integer(*file, slot_key("mod_", slot));
    }
    validate_preset_bindings(bindings);
    return bindings;
}

void save_preset_bindings(const std::filesystem::path& loftra_directory,
                          const PresetBindings& bindings) {
    // Runs before any text is built, so a refused set leaves the existing file as it was.
    validate_preset_bindings(bindings);
    std::string text = "schema=1\n";
    for (std::size_t slot = 0; slot < bindings.size(); ++slot) {
        text += slot_key("key_", slot) + "=" + std::to_string(bindings[slot].key) + "\n";
        text += slot_key("mod_", slot) + "=" + std::to_string(bindings[slot].modifiers) + "\n";
    }
    replace_file_atomically(loftra_directory / kFileName, text);
}

}  // namespace rakoda
