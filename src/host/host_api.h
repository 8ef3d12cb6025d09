/*
 * Lets the host and plugin exchange a table of C function pointers and a small record that
 * identifies the plugin. The pointers in the table take its user_data as their first argument, and
 * text crosses as a pointer with a length. The static asserts stop the build when a size or a
 * checked offset changes, so a moved field cannot go unnoticed.
 */
#pragma once
// The calling interface between the vorn host and the plugin. These layouts are a wire format:
// every size and offset is fixed.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rakoda {

// Carries no promise of a terminating zero, so a reader must go by size.
struct HostStringView {
    const char* data;
    std::uint64_t size;
};
static_assert(sizeof(HostStringView) == 16);
static_assert(offsetof(HostStringView, size) == 8);

// Copies the pointer and length but not the characters; the result is valid only as long as the
// text behind it.
inline HostStringView to_host_view(std::string_view text) {
    return HostStringView{text.data(), text.size()};
}

using TickCallback = void (*)(std::uint64_t context, double elapsed_seconds);
using HostLogFn = void (*)(void* user_data, std::int32_t level, const HostStringView* text);
using HostRegisterTickFn = std::int32_t (*)(void* user_data, TickCallback callback,
                                            std::uint64_t context, std::uint64_t* handle);
using HostUnregisterTickFn = void (*)(void* user_data, std::uint64_t handle);
using HostQueryCapabilityFn = std::int32_t (*)(void* user_data, const HostStringView* name,
                                               std::uint32_t* value);
// Declared but not defined, because the table needs only a pointer to it; the fields are in
// host/natives.h.
struct NativeCallFrame;
using HostInvokeNativeFn = std::int32_t (*)(void* user_data, std::uint64_t hash,
                                            NativeCallFrame* frame);

// The layout adds up as 4 + 2 + 2 bytes, five 8-byte pointers up to offset 48, 16 reserved bytes,
// one pointer at 64 and 16 more reserved bytes: 72 + 16 = 88.
struct HostApi {
    std::uint32_t struct_size;
    std::uint16_t api_version;
    std::uint16_t api_revision;
    void* user_data;
    HostLogFn log;
    HostRegisterTickFn register_tick;
    HostUnregisterTickFn unregister_tick;
    HostQueryCapabilityFn query_capability;
    // Fills offsets 48 to 63, which keeps invoke_native at 64.
    std::uint8_t reserved0[16];
    HostInvokeNativeFn invoke_native;
    std::uint8_t reserved1[16];
};
static_assert(sizeof(HostApi) == 88);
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

// Equal to sizeof(HostApi), so a table of this size covers every field declared above.
inline constexpr std::uint32_t kMinHostApiSize = 88;
inline constexpr std::uint16_t kHostApiVersion = 1;

// Two 4-byte numbers and three 16-byte views: 8 + 48 = 56, with no padding.
struct PluginInfo {
    std::uint32_t struct_size;
    std::uint32_t abi_version;
    HostStringView name;
    HostStringView version;
    HostStringView author;
};
static_assert(sizeof(PluginInfo) == 56);
static_assert(offsetof(PluginInfo, abi_version) == 4);
static_assert(offsetof(PluginInfo, name) == 8);
static_assert(offsetof(PluginInfo, version) == 24);
static_assert(offsetof(PluginInfo, author) == 40);

inline constexpr std::uint32_t kPluginInfoSize = 56;
inline constexpr std::uint32_t kPluginAbiVersion = 0x00010001;
// These view string literals, so a HostStringView made from them stays valid while the plugin is
// loaded.
inline constexpr std::string_view kPluginName = "rakoda";
inline constexpr std::string_view kPluginVersion = "0.8.1-alpha.1";
inline constexpr std::string_view kPluginAuthor = "Quillon";

// Log levels the plugin sends; no other level is ever used.
inline constexpr std::int32_t kLogInfo = 2;
inline constexpr std::int32_t kLogWarning = 3;
inline constexpr std::int32_t kLogError = 4;

}  // namespace rakoda
