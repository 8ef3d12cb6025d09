#pragma once
// The functions that take the place of the game's input imports, with exactly the shapes of the
// functions they replace (64-bit Windows calling convention). Each calls the function the slot
// held before and changes only what the game is to see.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rakoda {

enum class ImportModule { user32, xinput };

struct HookedImport {
    std::string_view name;
    ImportModule module;
    std::uintptr_t replacement;
};

inline constexpr std::size_t kHookedImportCount = 8;
inline constexpr std::size_t kXInputGetStateImport = 4;

// In coverage-bit order: GetAsyncKeyState, GetKeyboardState, GetKeyState, GetRawInputData,
// XInputGetState, DispatchMessageW, DispatchMessageA, SetCursorPos.
const std::array<HookedImport, kHookedImportCount>& hooked_imports();

// Entry j: what import j pointed to before it was first patched; never cleared once set.
std::atomic<std::uintptr_t>& saved_function(std::size_t j);

// Forgets every saved function, as a fresh load of the library starts; for tests that emulate
// one in a single process.
void clear_saved_functions();

// The game's own XInputGetState as its slot held it before patching (never the slot, which holds
// our replacement); ERROR_DEVICE_NOT_CONNECTED while there is none.
std::uint32_t call_saved_xinput_get_state(std::uint32_t user_index, void* state) noexcept;

// The 16-bit key state the game is to see for `vk`.
std::uint16_t filter_key_state(std::int32_t vk, std::uint16_t state);

std::int16_t replacement_get_async_key_state(std::int32_t vk) noexcept;
std::int32_t replacement_get_keyboard_state(std::uint8_t* buffer) noexcept;
std::int16_t replacement_get_key_state(std::int32_t vk) noexcept;
std::uint32_t replacement_get_raw_input_data(void* raw_input, std::uint32_t command, void* data,
                                             std::uint32_t* size,
                                             std::uint32_t header_size) noexcept;
std::uint32_t replacement_xinput_get_state(std::uint32_t user_index, void* state) noexcept;
std::intptr_t replacement_dispatch_message_w(const void* message) noexcept;
std::intptr_t replacement_dispatch_message_a(const void* message) noexcept;
std::int32_t replacement_set_cursor_pos(std::int32_t x, std::int32_t y) noexcept;

}  // namespace rakoda
