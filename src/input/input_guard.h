#pragma once
// The guard on the game's input: its import slots rewritten to go through our replacements,
// and the pointer tracking of the snapshot the menu reads.

#include <cstdint>
#include <vector>

namespace rakoda {

// One rewritten import slot of the game executable.
struct ImportPatch {
    std::uint64_t slot = 0;          // address of the 8-byte slot
    std::uintptr_t saved = 0;        // what the slot held before
    std::uintptr_t replacement = 0;  // what it holds now
};

// The pointer as the menu script sees it: cursor in the game window's client area (bits of
// `flags` in pointer_snapshot.h), the client size, left-button presses and the wheel turns
// taken from the game.
struct PointerSnapshot {
    std::int32_t flags = 0;
    std::int32_t press_count = 0;
    std::int32_t release_count = 0;
    std::int32_t cursor_x = 0;
    std::int32_t cursor_y = 0;
    std::int32_t client_width = 0;
    std::int32_t client_height = 0;
    std::int32_t press_x = 0;
    std::int32_t press_y = 0;
    std::int32_t wheel = 0;
};

// Bits of `coverage` that must all be set for a complete guard: GetAsyncKeyState,
// GetRawInputData, XInputGetState.
inline constexpr std::uint32_t kCompleteCoverage = 0x19;

struct InputGuard {
    InputGuard() = default;
    // Removes whatever is still installed.
    ~InputGuard();
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

    std::vector<ImportPatch> patches;
    std::uint32_t coverage = 0;  // bit j: import j of the hooked table is patched

    // Pointer tracking of take_pointer_snapshot: its last sample, and the press in progress.
    PointerSnapshot pointer;
    bool press_latched = false;
    bool button_was_down = false;

    bool complete() const { return (coverage & kCompleteCoverage) == kCompleteCoverage; }
};

// Rewrites the input imports of the image at `base` (0: the main executable) and returns the
// coverage. Never raises; a damaged image patches nothing. A second call while patches exist
// changes nothing.
std::uint32_t install_input_guard(InputGuard& guard, std::uint64_t base);

// Restores the window procedure and every slot (pinning the plugin where that is not safe),
// and resets all input state.
void remove_input_guard(InputGuard& guard);

}  // namespace rakoda
