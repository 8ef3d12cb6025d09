#pragma once
// The vorn host's calling interface as a host sees it: the callback table it hands a plugin, the
// record the plugin fills about itself and the frame of a native call. Written from the host's
// tables, kept apart from the plugin's own declarations so that a slip on either side shows.

#include <cstddef>
#include <cstdint>

namespace vornsim::abi {

struct HostStringView {
    const char* data;
    std::uint64_t size;
};
static_assert(sizeof(HostStringView) == 16);
static_assert(offsetof(HostStringView, data) == 0);
static_assert(offsetof(HostStringView, size) == 8);

struct NativeCallFrame {
    std::uint32_t frame_size;
    std::uint32_t argument_count;
    std::uint32_t result_count;
    std::uint32_t reserved;
    std::uint64_t arguments[32];
    std::uint64_t results[4];
};
static_assert(sizeof(NativeCallFrame) == 304);
static_assert(offsetof(NativeCallFrame, frame_size) == 0);
static_assert(offsetof(NativeCallFrame, argument_count) == 4);
static_assert(offsetof(NativeCallFrame, result_count) == 8);
static_assert(offsetof(NativeCallFrame, reserved) == 12);
static_assert(offsetof(NativeCallFrame, arguments) == 16);
static_assert(offsetof(NativeCallFrame, results) == 272);

using TickCallback = void (*)(std::uint64_t context, double elapsed_seconds);
using LogFn = void (*)(void* user_data, std::int32_t level, const HostStringView* text);
using RegisterTickFn = std::int32_t (*)(void* user_data, TickCallback callback,
                                        std::uint64_t context, std::uint64_t* handle);
using UnregisterTickFn = void (*)(void* user_data, std::uint64_t handle);
using QueryCapabilityFn = std::int32_t (*)(void* user_data, const HostStringView* name,
                                           std::uint32_t* value);
using InvokeNativeFn = std::int32_t (*)(void* user_data, std::uint64_t hash,
                                        NativeCallFrame* frame);

struct HostApi {
    std::uint32_t struct_size;
    std::uint16_t api_version;
    std::uint16_t api_revision;
    void* user_data;
    LogFn log;
    RegisterTickFn register_tick;
    UnregisterTickFn unregister_tick;
    QueryCapabilityFn query_capability;
    std::uint8_t reserved0[16];
    InvokeNativeFn invoke_native;
    std::uint8_t reserved1[16];
};
static_assert(sizeof(HostApi) == 88);
static_assert(offsetof(HostApi, struct_size) == 0);
static_assert(offsetof(HostApi, api_version) == 4);
static_assert(offsetof(HostApi, api_revision) == 6);
static_assert(offsetof(HostApi, user_data) == 8);
static_assert(offsetof(HostApi, log) == 16);
static_assert(offsetof(HostApi, register_tick) == 24);
static_assert(offsetof(HostApi, unregister_tick) == 32);
static_assert(offsetof(HostApi, query_capability) == 40);
static_assert(offsetof(HostApi, reserved0) == 48);
static_assert(offsetof(HostApi, invoke_native) == 64);
static_assert(offsetof(HostApi, reserved1) == 72);

struct PluginInfo {
    std::uint32_t struct_size;
    std::uint32_t abi_version;
    HostStringView name;
    HostStringView version;
    HostStringView author;
};
static_assert(sizeof(PluginInfo) == 56);
static_assert(offsetof(PluginInfo, struct_size) == 0);
static_assert(offsetof(PluginInfo, abi_version) == 4);
static_assert(offsetof(PluginInfo, name) == 8);
static_assert(offsetof(PluginInfo, version) == 24);
static_assert(offsetof(PluginInfo, author) == 40);

// The table a host of this interface version hands over, and what it expects back.
inline constexpr std::uint32_t kHostApiSize = 88;
inline constexpr std::uint16_t kHostApiVersion = 1;
inline constexpr std::uint32_t kNativeFrameSize = 304;
inline constexpr std::uint32_t kPluginInfoSize = 56;
inline constexpr std::uint32_t kPluginAbiVersion = 0x00010001;

// The log levels a plugin may send.
inline constexpr std::int32_t kLogInfo = 2;
inline constexpr std::int32_t kLogWarning = 3;
inline constexpr std::int32_t kLogError = 4;

}  // namespace vornsim::abi
