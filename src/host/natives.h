#pragma once
// Calls of the game's script natives through the host, by their published hashes.

#include <cstddef>
#include <cstdint>

namespace rakoda {

struct NativeCallFrame {
    std::uint32_t frame_size;
    std::uint32_t argument_count;
    std::uint32_t result_count;
    std::uint32_t reserved;
    std::uint64_t arguments[32];
    std::uint64_t results[4];
};
static_assert(sizeof(NativeCallFrame) == 304);
static_assert(offsetof(NativeCallFrame, argument_count) == 4);
static_assert(offsetof(NativeCallFrame, result_count) == 8);
static_assert(offsetof(NativeCallFrame, reserved) == 12);
static_assert(offsetof(NativeCallFrame, arguments) == 16);
static_assert(offsetof(NativeCallFrame, results) == 272);

inline constexpr std::uint32_t kNativeFrameSize = 304;
inline constexpr std::uint32_t kMaxNativeArguments = 32;

// Two opaque words naming a game entity; both 0 means none.
struct EntityRef {
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    bool is_none() const { return first == 0 && second == 0; }
    friend bool operator==(const EntityRef&, const EntityRef&) = default;
};
using VehicleRef = EntityRef;

namespace native {
inline constexpr std::uint64_t kPlayerCharacter = 0x6471F11FF69D8A77;
inline constexpr std::uint64_t kPlayerIndexCharacter = 0x2DFE46C8D8A0DAA1;
inline constexpr std::uint64_t kCharacterVehicle = 0xE5D157829F6B52FE;
inline constexpr std::uint64_t kPlayerLastVehicle = 0xF4F4E615D069188D;
inline constexpr std::uint64_t kVehicleExists = 0xD1F0E9882BD42914;
inline constexpr std::uint64_t kVehicleChanged = 0x0F1DF8CF8EFCEE52;
inline constexpr std::uint64_t kStandDown = 0xAD6886E212DF34E0;
inline constexpr std::uint64_t kVehicleSpeed = 0x5ACC207E04945AEF;
inline constexpr std::uint64_t kVehicleInUse = 0xD33613CFE552CF8A;
}  // namespace native

template <typename T>
struct NativeResult {
    bool ok = false;
    T value{};
};

bool has_natives_capability();

bool call_native_void(std::uint64_t hash, EntityRef ref);
NativeResult<std::int32_t> call_native_int32(std::uint64_t hash, EntityRef ref);
NativeResult<bool> call_native_bool(std::uint64_t hash);
NativeResult<bool> call_native_bool(std::uint64_t hash, EntityRef ref);

// True only when the game answered and asks plugins to stand down.
bool game_asks_stand_down();
NativeResult<EntityRef> call_native_ref(std::uint64_t hash);

// The character of a player; index 0 falls back to the player-character native.
EntityRef player_character_ref(std::uint32_t player_index);

// The vehicle the character sits in; none when it is in none or the call fails.
VehicleRef character_vehicle_ref(EntityRef character);

}  // namespace rakoda
