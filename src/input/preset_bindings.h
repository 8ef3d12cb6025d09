#pragma once
// Keys bound to the three Loftra preset slots, and their file "bindings.ini" in the Loftra
// directory.

#include <array>
#include <cstdint>
#include <filesystem>

namespace rakoda {

struct PresetBinding {
    std::int32_t key = 0;        // virtual key 8 to 254; 0 for none
    std::int32_t modifiers = 0;  // bit 0 Ctrl, bit 1 Shift, bit 2 Alt; must match exactly
    friend bool operator==(const PresetBinding&, const PresetBinding&) = default;
};

// Slot index 0 to 2.
using PresetBindings = std::array<PresetBinding, 3>;

namespace key_modifier {
inline constexpr std::int32_t kCtrl = 1;
inline constexpr std::int32_t kShift = 2;
inline constexpr std::int32_t kAlt = 4;
}  // namespace key_modifier

// Shift, Ctrl, Alt (either side), F6 (the menu key) and the mouse buttons are never bound.
bool is_reserved_preset_key(std::int32_t key);

// Raises an invalid-argument error on the first violation.
void validate_preset_bindings(const PresetBindings& bindings);

// Missing file: no keys. Raises for a malformed file and leaves it untouched.
PresetBindings load_preset_bindings(const std::filesystem::path& loftra_directory);

// Validates, then replaces the file atomically.
void save_preset_bindings(const std::filesystem::path& loftra_directory,
                          const PresetBindings& bindings);

}  // namespace rakoda
