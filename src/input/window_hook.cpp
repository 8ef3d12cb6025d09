/*
 * Filters the messages of a game window by standing in for its window procedure. hook_window
 * records the window and its present procedure in the shared menu input state, then swaps ours in.
 * From then on input_window_procedure asks filter_window_message about each message and either
 * answers 0 or passes it down to the recorded procedure. unhook_window reverses the swap and
 * clears the recorded window, after which hook_window can take one again.
 */
#include "input/window_hook.h"

#include "input/menu_input_block.h"
#include "platform/code_patching.h"

namespace rakoda {
namespace {

constexpr std::uintptr_t kVkF6 = 0x75;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr std::uint32_t WM_MOUSEHWHEEL = 0x020E;

std::uintptr_t our_procedure() {
    return reinterpret_cast<std::uintptr_t>(&input_window_procedure);
}

bool is_key_message(std::uint32_t message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP;
}

}  // namespace

bool filter_window_message(std::uint32_t message, std::uintptr_t wparam) {
    MenuInputState& state = menu_input_state();
    // Tested before the menu's hold on input, so F6 is swallowed with the menu closed too, as long
    // as the guard is installed.
    if (state.guard_installed.load() && wparam == kVkF6 && is_key_message(message)) return true;
    if (!input_held_now()) return false;
    if (message == WM_MOUSEWHEEL) {
        if (!state.look_mode.load()) {
            // The high word is a signed wheel step: 0xFF88 must become -120, not 65416, or
            // scrolling back would count as a large forward step.
            const auto delta = static_cast<std::int16_t>((wparam >> 16) & 0xFFFF);
            state.wheel_total.fetch_add(delta);
        }
        // Look mode only stops the counting; the wheel message is still kept from the game.
        return true;
    }
    // The range runs from 0x0201 to 0x020E. Plain mouse movement is 0x0200, just below it, and
    // passes through.
    return message >= WM_LBUTTONDOWN && message <= WM_MOUSEHWHEEL;
}

std::intptr_t input_window_procedure(platform::WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wparam, std::intptr_t lparam) noexcept {
    if (filter_window_message(message, wparam)) return 0;
    const std::uintptr_t previous =
        menu_input_state().previous_window_procedure.load(std::memory_order_acquire);
    if (previous != 0)
        return platform::call_window_procedure(previous, window, message, wparam, lparam);
    return platform::default_window_procedure(window, message, wparam, lparam);
}

void hook_window(platform::WindowHandle window) {
    MenuInputState& state = menu_input_state();
    const platform::WindowHandle hooked = state.hooked_window.load();
    if (!platform::is_window(window) || window == hooked) return;
    if (hooked != nullptr && platform::is_window(hooked)) return;
    const std::uintptr_t current = platform::window_procedure(window);
    // Recording our own procedure as the previous one would make it call itself without end.
    if (current == 0 || current == our_procedure()) return;
    // Known before the swap, so the first message through our procedure finds where to go.
    state.previous_window_procedure.store(current, std::memory_order_release);
    state.hooked_window.store(window);
    std::uintptr_t previous = 0;
    if (!platform::replace_window_procedure(window, our_procedure(), previous)) {
        state.hooked_window.store(nullptr);
        return;
    }
    // The swap reports the procedure it really replaced, which wins over the one read earlier if
    // the two differ.
    if (previous != 0) state.previous_window_procedure.store(previous, std::memory_order_release);
}

void unhook_window() {
    MenuInputState& state = menu_input_state();
    const platform::WindowHandle hooked = state.hooked_window.load();
    if (hooked == nullptr || !platform::is_window(hooked)) {
        state.hooked_window.store(nullptr);
        return;
    }
    bool restored = false;
    // Only undone while ours is the outermost procedure; otherwise the restore would cut out
    // whoever subclassed the window later.
    if (platform::window_procedure(hooked) == our_procedure()) {
        std::uintptr_t ignored = 0;
        restored = platform::replace_window_procedure(
            hooked, state.previous_window_procedure.load(), ignored);
    }
    if (restored) {
        state.hooked_window.store(nullptr);
        return;
    }
    // Someone subclassed the window after us, or the restore failed: the window may still call
    // our procedure, so the plugin must stay loaded.
    platform::pin_module_containing(reinterpret_cast<const void*>(&input_window_procedure));
}

}  // namespace rakoda
