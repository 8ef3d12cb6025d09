#include "input/preset_bindings.h"

#include <stdexcept>
#include <string>

#include "store/atomic_file.h"

namespace rakoda {
namespace {

constexpr const char* kFileName = "bindings.ini";
constexpr const char* kInvalidKey = "Invalid or reserved preset key";
constexpr const char* kDuplicateKey = "Preset keys must be different";

std::string slot_key(const char* prefix, std::size_t slot) {
    return prefix + std::to_string(slot + 1);
}

}  // namespace

bool is_reserved_preset_key(std::int32_t key) {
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
        for (std::size_t earlier = 0; earlier < slot; ++earlier)
            if (b.key != 0 && bindings[earlier] == b) throw std::invalid_argument(kDuplicateKey);
    }
}

void save_preset_bindings(const std::filesystem::path& loftra_directory,
                          const PresetBindings& bindings) {
    validate_preset_bindings(bindings);
    std::string text = "schema=1\n";
    for (std::size_t slot = 0; slot < bindings.size(); ++slot) {
        text += slot_key("key_", slot) + "=" + std::to_string(bindings[slot].key) + "\n";
        text += slot_key("mod_", slot) + "=" + std::to_string(bindings[slot].modifiers) + "\n";
    }
    replace_file_atomically(loftra_directory / kFileName, text);
}

}  // namespace rakoda
