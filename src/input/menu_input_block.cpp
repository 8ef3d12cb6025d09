/*
 * Keeps the one shared input state and moves it between holding, releasing and idle. Beginning
 * sets a deadline that lapses unless renewed, and ending swaps it for the release masks.
 */
#include "input/menu_input_block.h"

#include "platform/clock.h"

namespace rakoda {

namespace {
// Constant-initialized, so input threads never see it under construction.
constinit MenuInputState g_menu_input;
}  // namespace

MenuInputState& menu_input_state() {
    return g_menu_input;
}

void begin_menu_input_block(std::uint64_t now_ms) {
    MenuInputState& state = menu_input_state();
    state.release_keys.exchange(0);
    for (auto& buttons : state.pad_release_buttons) buttons.exchange(0);
    // A call at 10000 holds input through 11249; at 11250 the hold has lapsed.
    state.block_deadline.store(now_ms + kMenuInputHoldMs);
}

void end_menu_input_block() {
    MenuInputState& state = menu_input_state();
    state.look_mode.store(false);
    // A lapsed deadline is still nonzero, so the masks are armed then too; a repeated call finds 0
    // and leaves them alone.
    if (state.block_deadline.exchange(0) == 0) return;
    state.release_keys.store(kAllReleaseKeys);
    for (auto& buttons : state.pad_release_buttons) buttons.store(kPadReleaseButtons);
}

bool is_menu_input_blocked(std::uint64_t now_ms) {
    const std::uint64_t deadline = menu_input_state().block_deadline.load();
    return deadline != 0 && now_ms < deadline;
}

bool input_held_now() {
    const MenuInputState& state = menu_input_state();
    if (!state.guard_installed.load()) return false;
    const std::uint64_t deadline = state.block_deadline.load();
    return deadline != 0 && platform::tick_count_ms() < deadline;
}

}  // namespace rakoda
