/*
 * Turns the foreground window, cursor, Ctrl and left button into one sample for the menu. Each
 * call may hook the window, publishes look mode for the import replacements, refills the guard's
 * snapshot and then runs the press tracking, which carries its counts and latch from one sample to
 * the next.
 */
#include "input/pointer_snapshot.h"

#include "input/menu_input_block.h"
#include "input/window_hook.h"
#include "platform/process.h"
#include "platform/window.h"

namespace rakoda {
namespace {

constexpr std::int32_t kVkLeftButton = 0x01;
constexpr std::int32_t kVkControl = 0x11;

bool key_held(std::int32_t vk) {
    return (static_cast<std::uint16_t>(platform::async_key_state(vk)) & 0x8000u) != 0;
}

bool owned_by_this_process(platform::WindowHandle window) {
    std::uint32_t process = 0;
    return window != nullptr && platform::window_process(window, process) &&
           process == platform::process_id();
}

// A press counts once, only when it began over the game with Ctrl up; Ctrl or losing the game
// during the press interrupts it (release_count 0).
void track_press(InputGuard& guard, bool valid, bool look, bool down) {
    PointerSnapshot& p = guard.pointer;
    if (!valid || look) {
        // Remembers a button held while the pointer is unusable, so that a drag back into the game
        // or letting go of Ctrl does not count as a new press.
        guard.button_was_down = down;
        p.release_count = 0;
        guard.press_latched = false;
        return;
    }
    if (!down) guard.button_was_down = false;
    if (!guard.button_was_down && down) {
        p.flags |= static_cast<std::int32_t>(pointer_flag::kPressHeld);
        if (!guard.press_latched) {
            ++p.press_count;
            p.press_x = p.cursor_x;
            p.press_y = p.cursor_y;
            guard.press_latched = true;
        }
    } else if (guard.press_latched) {
        // Equal counts mark a completed press: the third one gives press_count 3, then
        // release_count 3 when the button goes up.
        p.release_count = p.press_count;
        guard.press_latched = false;
    }
}

}  // namespace

PointerSnapshot take_pointer_snapshot(InputGuard& guard) {
    MenuInputState& state = menu_input_state();
    const platform::WindowHandle foreground = platform::foreground_window();
    const bool own = owned_by_this_process(foreground);
    if (own && guard.complete() && state.guard_installed.load()) hook_window(foreground);

    std::int32_t x = 0, y = 0, width = 0, height = 0;
    const bool valid = own && platform::cursor_in_client(foreground, x, y) &&
                       platform::client_size(foreground, width, height);
    const bool look = valid && key_held(kVkControl);
    state.look_mode.store(look);

    PointerSnapshot& p = guard.pointer;
    // The flags are rebuilt for each sample, so kPressHeld is gone until track_press sets it
    // again. That call comes last because it also copies the new cursor position.
    p.flags = static_cast<std::int32_t>((guard.complete() ? pointer_flag::kGuardComplete : 0) |
                                        (valid ? pointer_flag::kCursorValid : 0) |
                                        (look ? pointer_flag::kLookMode : 0));
    p.cursor_x = x;
    p.cursor_y = y;
    p.client_width = width;
    p.client_height = height;
    p.wheel = state.wheel_total.load();
    track_press(guard, valid, look, key_held(kVkLeftButton));
    return p;
}

}  // namespace rakoda
