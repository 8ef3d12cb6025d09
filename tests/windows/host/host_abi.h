#pragma once
// The vorn host ABI as a Windows host sees it, written from the published tables: the callback
// table, the plugin's info record, the native call frame and the menu's state block. Nothing
// here comes from the plugin's own headers, so a layout the plugin gets wrong fails a check.

#include <cstddef>
#include <cstdint>

namespace host {

struct TextView {
    const char* data;
    std::uint64_t size;
};
static_assert(sizeof(TextView) == 16);

using TickFn = void (*)(std::uint64_t context, double elapsed_seconds);
using LogFn = void (*)(void* user, std::int32_t level, const TextView* text);
using RegisterTickFn = std::int32_t (*)(void* user, TickFn tick, std::uint64_t context,
                                        std::uint64_t* handle);
using UnregisterTickFn = void (*)(void* user, std::uint64_t handle);
using QueryCapabilityFn = std::int32_t (*)(void* user, const TextView* name, std::uint32_t* value);
using InvokeNativeFn = std::int32_t (*)(void* user, std::uint64_t hash, void* frame);

using InitFn = std::int32_t (*)(const void* api, void* info);
using ShutdownFn = void (*)(const void* api);

// The callback table, by byte offset.
namespace api {
inline constexpr std::size_t kSize = 0;      // u32
inline constexpr std::size_t kVersion = 4;   // u16
inline constexpr std::size_t kRevision = 6;  // u16
inline constexpr std::size_t kUserData = 8;
inline constexpr std::size_t kLog = 16;
inline constexpr std::size_t kRegisterTick = 24;
inline constexpr std::size_t kUnregisterTick = 32;
inline constexpr std::size_t kQueryCapability = 40;
inline constexpr std::size_t kInvokeNative = 64;
inline constexpr std::uint32_t kMinimumSize = 88;
}  // namespace api

// The record the plugin fills, by byte offset.
namespace info {
inline constexpr std::size_t kRecordSize = 56;
inline constexpr std::size_t kSize = 0;        // u32
inline constexpr std::size_t kAbiVersion = 4;  // u32
inline constexpr std::size_t kName = 8;        // TextView
inline constexpr std::size_t kVersion = 24;
inline constexpr std::size_t kAuthor = 40;
}  // namespace info

struct NativeFrame {
    std::uint32_t frame_size;
    std::uint32_t argument_count;
    std::uint32_t result_count;
    std::uint32_t reserved;
    std::uint64_t arguments[32];
    std::uint64_t results[4];
};
static_assert(sizeof(NativeFrame) == 304);
static_assert(offsetof(NativeFrame, arguments) == 16);
static_assert(offsetof(NativeFrame, results) == 272);

namespace native {
inline constexpr std::uint64_t kPlayerCharacter = 0x6471F11FF69D8A77;
inline constexpr std::uint64_t kPlayerCharacterByIndex = 0x2DFE46C8D8A0DAA1;
inline constexpr std::uint64_t kVehicleOfCharacter = 0xE5D157829F6B52FE;
inline constexpr std::uint64_t kStandDown = 0xAD6886E212DF34E0;
}  // namespace native

// The 512-byte state block the menu reads, by byte offset.
namespace block {
inline constexpr std::size_t kSize = 512;
inline constexpr std::size_t kSequence = 0;
inline constexpr std::size_t kMagic = 4;
inline constexpr std::size_t kLayoutVersion = 8;
inline constexpr std::size_t kStateFlags = 12;
inline constexpr std::size_t kLastCommandId = 16;
inline constexpr std::size_t kGenerationLow = 44;
inline constexpr std::size_t kGenerationHigh = 48;
inline constexpr std::size_t kSession = 52;  // 16 bytes
inline constexpr std::size_t kPlate = 68;    // 8 bytes
inline constexpr std::size_t kModel = 80;    // 16 bytes
inline constexpr std::size_t kStatus = 96;   // 128 bytes
inline constexpr std::uint32_t kMagicValue = 0x524B4436;
inline constexpr std::uint32_t kLayoutVersionValue = 4;
inline constexpr std::uint32_t kActive = 1u << 0;
inline constexpr std::uint32_t kTracked = 1u << 1;
}  // namespace block

}  // namespace host
