#pragma once
// Pad chords bound to the three Loftra preset slots: one button held, another pressed, and
// their file "pad_chords.ini" in the Loftra directory.

#include <array>
#include <cstdint>
#include <filesystem>

namespace rakoda {

// XInput's wButtons bits. 0x0400 and 0x0800 belong to no button.
namespace pad_button {
inline constexpr std::uint16_t kDpadUp = 0x0001;
inline constexpr std::uint16_t kDpadDown = 0x0002;
inline constexpr std::uint16_t kDpadLeft = 0x0004;
inline constexpr std::uint16_t kDpadRight = 0x0008;
inline constexpr std::uint16_t kStart = 0x0010;
inline constexpr std::uint16_t kBack = 0x0020;
inline constexpr std::uint16_t kLeftThumb = 0x0040;
inline constexpr std::uint16_t kRightThumb = 0x0080;
inline constexpr std::uint16_t kLeftShoulder = 0x0100;
inline constexpr std::uint16_t kRightShoulder = 0x0200;
inline constexpr std::uint16_t kA = 0x1000;
inline constexpr std::uint16_t kB = 0x2000;
inline constexpr std::uint16_t kX = 0x4000;
inline constexpr std::uint16_t kY = 0x8000;
inline constexpr std::uint16_t kEvery = 0xF3FF;
}  // namespace pad_button

inline constexpr const char* kPadChordFileName = "pad_chords.ini";

struct PadChord {
    std::uint16_t hold = 0;   // one button bit, the modifier; 0 for no chord
    std::uint16_t press = 0;  // one button bit, pressed while `hold` is held
    friend bool operator==(const PadChord&, const PadChord&) = default;
};

// Slot index 0 to 2.
using PadChords = std::array<PadChord, 3>;

inline bool any_pad_chord_bound(const PadChords& chords) {
    for (const PadChord& c : chords)
        if (c.hold != 0) return true;
    return false;
}

// Both sticks pressed in (L3 + R3, either order) open and close the menu; one button of each
// chord and a button alone are never bound. Raises an invalid-argument error on the first
// violation.
void validate_pad_chords(const PadChords& chords);

// Missing file: no chords. Raises for a malformed file and leaves it untouched.
PadChords load_pad_chords(const std::filesystem::path& loftra_directory);

// Validates, then replaces the file atomically.
void save_pad_chords(const std::filesystem::path& loftra_directory, const PadChords& chords);

}  // namespace rakoda
