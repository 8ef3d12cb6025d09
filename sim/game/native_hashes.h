/*
 * Holds the hashes under which GameNatives registers its handlers with the host and later removes
 * them. A mistyped value still compiles, but the handler then sits under another hash and calls
 * with the right one no longer reach it.
 */
#pragma once
// The game's published hashes of the script natives it answers.

#include <cstdint>

namespace vornsim::native_hash {
inline constexpr std::uint64_t kPlayerCharacter = 0x6471F11FF69D8A77;
inline constexpr std::uint64_t kPlayerIndexCharacter = 0x2DFE46C8D8A0DAA1;
inline constexpr std::uint64_t kCharacterVehicle = 0xE5D157829F6B52FE;
inline constexpr std::uint64_t kPlayerLastVehicle = 0xF4F4E615D069188D;
inline constexpr std::uint64_t kVehicleExists = 0xD1F0E9882BD42914;
inline constexpr std::uint64_t kVehicleChanged = 0x0F1DF8CF8EFCEE52;
inline constexpr std::uint64_t kStandDown = 0xAD6886E212DF34E0;
inline constexpr std::uint64_t kVehicleSpeed = 0x5ACC207E04945AEF;
inline constexpr std::uint64_t kVehicleInUse = 0xD33613CFE552CF8A;
}  // namespace vornsim::native_hash
