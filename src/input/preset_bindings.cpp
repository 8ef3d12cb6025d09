#include "input/preset_bindings.h"

#include <optional>
#include <stdexcept>

#include "input/slot_file.h"

namespace rakoda {
namespace {

constexpr const char* kInvalidKey = "Invalid or reserved preset key";
constexpr const char* kDuplicateKey = "Preset keys must be different";
constexpr SlotFileLayout kLayout{"bindings.ini", "key_", "mod_", "Invalid Loftra bindings schema"};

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
    const std::optional<SlotValues> values = read_slot_file(loftra_directory, kLayout);
    if (!values) return bindings;
    for (std::size_t slot = 0; slot < bindings.size(); ++slot)
        bindings[slot] = PresetBinding{(*values)[slot][0], (*values)[slot][1]};
    validate_preset_bindings(bindings);
    return bindings;
}

void save_preset_bindings(const std::filesystem::path& loftra_directory,
                          const PresetBindings& bindings) {
    validate_preset_bindings(bindings);
    SlotValues values{};
    for (std::size_t slot = 0; slot < bindings.size(); ++slot)
        values[slot] = {bindings[slot].key, bindings[slot].modifiers};
    write_slot_file(loftra_directory, kLayout, values);
}

}  // namespace rakoda
