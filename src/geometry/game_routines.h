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
// The wheel-dimension routines, the ones the game's Mod Shop uses.
inline constexpr std::uint64_t kSetWheelRadii = 0x5EF6F0;
inline constexpr std::uint64_t kSetWheelWidth = 0x5EF6C0;
inline constexpr std::uint64_t kRefreshTireMesh = 0xAFE9C0;
inline constexpr std::uint64_t kRefreshRimMesh = 0x275D10;
inline constexpr std::uint64_t kRefreshWheelContact = 0x5ED160;
inline constexpr std::uint64_t kCollisionOwner = 0x4E258F0;
inline constexpr std::uint64_t kCloneCompositePart = 0x274EE0;
inline constexpr std::uint64_t kSetCylinderRadius = 0x101E710;
inline constexpr std::uint64_t kRefitComposite = 0x2B3BD0;
// Identities of game object types, compared with an object's first word.
inline constexpr std::uint64_t kTireControllerType = 0x6514D80;
inline constexpr std::uint64_t kRimControllerType = 0x6515190;
inline constexpr std::uint64_t kCylinderShapeType = 0x667B440;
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
// void routine(u64, float, float).
bool call_game_word_real_real(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                              float second, float third);
// void routine(u64, float, u64); a bool third argument travels as 0 or 1.
bool call_game_word_real_word(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                              float second, std::uint64_t third);
// u64 routine(u64, u64, u64).
bool call_game_word3(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                     std::uint64_t second, std::uint64_t third, std::uint64_t& result);

}  // namespace rakoda
