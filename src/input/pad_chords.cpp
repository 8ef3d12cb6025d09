#include "input/pad_chords.h"

#include <bit>
#include <optional>
#include <stdexcept>

#include "input/slot_file.h"

namespace rakoda {
namespace {

constexpr const char* kInvalidChord = "Invalid or reserved pad chord";
constexpr const char* kDuplicateChord = "Pad chords must be different";
constexpr SlotFileLayout kLayout{kPadChordFileName, "hold_", "press_",
                                 "Invalid Loftra pad chords schema"};
constexpr std::uint16_t kMenuChord = pad_button::kLeftThumb | pad_button::kRightThumb;

bool is_one_button(std::uint16_t bit) {
    return std::has_single_bit(bit) && (bit & pad_button::kEvery) == bit;
}

bool same_buttons(const PadChord& a, const PadChord& b) {
    return (a.hold | a.press) == (b.hold | b.press);
}

std::uint16_t button_value(std::int32_t value) {
    if (value < 0 || value > 0xFFFF) throw std::invalid_argument(kInvalidChord);
    return static_cast<std::uint16_t>(value);
}

}  // namespace

void validate_pad_chords(const PadChords& chords) {
    for (std::size_t slot = 0; slot < chords.size(); ++slot) {
        const PadChord& c = chords[slot];
        if (c.hold == 0 && c.press == 0) continue;
        if (!is_one_button(c.hold) || !is_one_button(c.press) || c.hold == c.press ||
            (c.hold | c.press) == kMenuChord)
            throw std::invalid_argument(kInvalidChord);
        for (std::size_t earlier = 0; earlier < slot; ++earlier)
            if (same_buttons(chords[earlier], c)) throw std::invalid_argument(kDuplicateChord);
    }
}

PadChords load_pad_chords(const std::filesystem::path& loftra_directory) {
    PadChords chords{};
    const std::optional<SlotValues> values = read_slot_file(loftra_directory, kLayout);
    if (!values) return chords;
    for (std::size_t slot = 0; slot < chords.size(); ++slot)
        chords[slot] = PadChord{button_value((*values)[slot][0]), button_value((*values)[slot][1])};
    validate_pad_chords(chords);
    return chords;
}

void save_pad_chords(const std::filesystem::path& loftra_directory, const PadChords& chords) {
    validate_pad_chords(chords);
    SlotValues values{};
    for (std::size_t slot = 0; slot < chords.size(); ++slot)
        values[slot] = {chords[slot].hold, chords[slot].press};
    write_slot_file(loftra_directory, kLayout, values);
}

}  // namespace rakoda
