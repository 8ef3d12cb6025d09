/*
 * Turns the slots' value pairs into key and value text and back, with the caller's layout
 * supplying the file name, key prefixes and error text.
 */
#include "input/slot_file.h"

#include <stdexcept>
#include <string>

#include "loftra/loftra_files.h"
#include "store/atomic_file.h"

namespace rakoda {
namespace {

// The schema line plus two values for each of three slots: 1 + 3 * 2.
constexpr std::size_t kFileKeys = 7;

// Slot 0 with the prefix "key_" gives "key_1".
std::string slot_key(const char* prefix, std::size_t slot) {
    return prefix + std::to_string(slot + 1);
}

}  // namespace

std::optional<SlotValues> read_slot_file(const std::filesystem::path& loftra_directory,
                                         const SlotFileLayout& layout) {
    const auto file = read_loftra_file(loftra_directory / layout.file_name);
    if (!file) return std::nullopt;
    // Seven keys without "schema" raise the lookup's std::out_of_range instead of this error; a
    // misnamed slot key does the same below.
    if (file->size() != kFileKeys || loftra_file_value(*file, "schema") != "1")
        throw std::runtime_error(layout.schema_error);
    SlotValues values{};
    for (std::size_t slot = 0; slot < values.size(); ++slot) {
        values[slot][0] = parse_loftra_integer(*file, slot_key(layout.first, slot));
        values[slot][1] = parse_loftra_integer(*file, slot_key(layout.second, slot));
    }
    return values;
}

void write_slot_file(const std::filesystem::path& loftra_directory, const SlotFileLayout& layout,
                     const SlotValues& values) {
    std::string text = "schema=1\n";
    // Must produce the same keys the reader looks up, kFileKeys in all with the schema.
    for (std::size_t slot = 0; slot < values.size(); ++slot) {
        text += slot_key(layout.first, slot) + "=" + std::to_string(values[slot][0]) + "\n";
        text += slot_key(layout.second, slot) + "=" + std::to_string(values[slot][1]) + "\n";
    }
    replace_file_atomically(loftra_directory / layout.file_name, text);
}

}  // namespace rakoda
