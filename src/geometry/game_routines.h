#pragma once
// The game's own routines, called at fixed offsets from the image base inside the fault guard.
// Each call returns false on a fault.

#include <cstdint>

namespace rakoda {

namespace rva {
inline constexpr std::uint64_t kVehicleFromRef = 0xD35050;
inline constexpr std::uint64_t kPlateHolderById = 0x4EC8C40;
inline constexpr std::uint64_t kPlateHolderInner = 0x37D880;
inline constexpr std::uint64_t kPlateText = 0x12941F0;
inline constexpr std::uint64_t kWheelSetById = 0x515D910;
inline constexpr std::uint64_t kWheelByComponent = 0x552ACC0;
inline constexpr std::uint64_t kSetSuspensionOffset = 0x24F1DD0;
inline constexpr std::uint64_t kApplySuspensionHeight = 0x53D5CF0;
}  // namespace rva

// u64 routine(u64): pointers and 32-bit ids travel in one integer register.
bool call_game_word(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t argument,
                    std::uint64_t& result);
// u64 routine(u64, u64).
bool call_game_word2(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                     std::uint64_t second, std::uint64_t& result);
// void routine(u64, float).
bool call_game_word_real(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                         float second);

}  // namespace rakoda
