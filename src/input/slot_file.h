#pragma once
// The files that bind the three preset slots, keys and pad chords: "schema=1" and then two
// decimal values per slot, each line ended by a line feed, in the Loftra directory.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace rakoda {

struct SlotFileLayout {
    const char* file_name;
    const char* first;         // key of a slot's first value without its digit ("key_")
    const char* second;        // and of its second ("mod_")
    const char* schema_error;  // raised for another key count or schema
};

// Per slot (index 0 to 2), its two values in file order.
using SlotValues = std::array<std::array<std::int32_t, 2>, 3>;

// Empty when there is no file. Raises for a malformed one (the values are not validated) and
// leaves it untouched.
std::optional<SlotValues> read_slot_file(const std::filesystem::path& loftra_directory,
                                         const SlotFileLayout& layout);

void write_slot_file(const std::filesystem::path& loftra_directory, const SlotFileLayout& layout,
                     const SlotValues& values);

}  // namespace rakoda
