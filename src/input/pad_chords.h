#pragma once
// Pad chords bound to the three Loftra preset slots: one button held, another pressed.

#include <array>
#include <cstdint>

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

struct PadChord {
    std::uint16_t hold = 0;   // one button bit, the modifier; 0 for no chord
    std::uint16_t press = 0;  // one button bit, pressed while `hold` is held
    friend bool operator==(const PadChord&, const PadChord&) = default;
};

// Slot index 0 to 2.
using PadChords = std::array<PadChord, 3>;

}  // namespace rakoda
