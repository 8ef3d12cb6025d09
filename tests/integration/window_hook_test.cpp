// The game window's procedure replaced by the filter: F6 never reaches the game, the menu hold
// swallows mouse buttons and the wheel, and the pointer snapshot tracks presses.

#include "input/window_hook.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/entry_points.h"
#include "sim/os/modules.h"
#include "support/input_fixture.h"
#include "ui/ui_publish.h"
#include "ui/ui_state_block.h"

namespace rakoda::test {
namespace {

namespace os = vornsim::os;

// The address as an integer, the form in which window_procedure() reports what a window currently
// uses.
std::uintptr_t our_procedure() {
    return reinterpret_cast<std::uintptr_t>(&input_window_procedure);
}

// At namespace scope because a window procedure is a bare function and cannot capture anything. It
// has to hold the replaced procedure before a message reaches foreign_procedure.
std::intptr_t foreign_procedure_target = 0;

// Another component's subclass: hands everything on to what it replaced.
std::intptr_t foreign_procedure(os::HWND window, std::uint32_t message, std::uintptr_t wparam,
                                std::intptr_t lparam) {
    // Windows wants a replaced procedure called through CallWindowProcW, since the value
    // SetWindowLongPtrW returned may be a handle and not a plain function address.
    return os::user32::CallWindowProcW(
        reinterpret_cast<os::user32::WNDPROC>(foreign_procedure_target), window, message, wparam,
        lparam);
}

std::intptr_t plain_procedure(os::HWND, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return 0;
}

using WindowHook = InputWorld;

TEST_F(WindowHook, F6InEveryFormNeverReachesTheGameWhileOtherInputDoes) {
    // The fixture has to start with the window already hooked, or the zero counts for F6 below
    // would say nothing about the filter.
    ASSERT_EQ(window_procedure(game_window()), our_procedure());
    os::press_key(vk::kF6);
    os::release_key(vk::kF6);
    os::press_key(vk::kAlt);  // with Alt held the keys arrive as system keys
    os::press_key(vk::kF6);
    os::release_key(vk::kF6);
    os::release_key(vk::kAlt);
    os::press_key(vk::kA);
    os::release_key(vk::kA);
    os::move_cursor(400, 300);
    os::press_button(vk::kLeftButton);
    os::release_button(vk::kLeftButton);
    const vornsim::GameSaw saw = frame();
    // Covers four messages: the plain press and release, and the same pair sent as system keys
    // under Alt. Alt and A each keep both of theirs.
    EXPECT_EQ(key_messages(saw, vk::kF6), 0u);
    EXPECT_EQ(key_messages(saw, vk::kAlt), 2u);
    EXPECT_EQ(key_messages(saw, vk::kA), 2u);
    EXPECT_EQ(messages(saw, wm::kMouseMove), 1u);
    EXPECT_EQ(messages(saw, wm::kLeftButtonDown), 1u);
    EXPECT_EQ(messages(saw, wm::kLeftButtonUp), 1u);
    // The F6 filter does not depend on the menu: the key's state still reads normally.
    EXPECT_EQ(filter_window_message(wm::kSysKeyUp, vk::kF6), true);
    EXPECT_EQ(filter_window_message(wm::kKeyDown, vk::kF1), false);
}

TEST_F(WindowHook, TheHoldSwallowsButtonsAndWheelsForItsTimeAndCountsTheWheel) {
    ui_open();
    // One millisecond short of the 1250 the hold lasts, so all the input that follows falls in its
    // last moment.
    advance_ms(1249);
    os::move_cursor(500, 400);
    os::press_button(vk::kLeftButton);
    os::release_button(vk::kLeftButton);
    os::press_button(vk::kRightButton);
    os::release_button(vk::kRightButton);
    // The first turn is vertical and the second horizontal. Both are kept from the game but only
    // the vertical one is counted, so the snapshot shows 120 and not 0.
    os::turn_wheel(120, false);
    os::turn_wheel(-120, true);
    os::press_key(vk::kA);
    vornsim::GameSaw saw = frame();
    EXPECT_EQ(messages(saw, wm::kMouseMove), 1u);
    EXPECT_EQ(messages(saw, wm::kLeftButtonDown) + messages(saw, wm::kLeftButtonUp), 0u);
    EXPECT_EQ(messages(saw, wm::kRightButtonDown), 0u);
    EXPECT_EQ(messages(saw, wm::kMouseWheel) + messages(saw, wm::kMouseHWheel), 0u);
    EXPECT_EQ(key_messages(saw, vk::kA), 1u);  // keys go on to the window; their reads are held
    EXPECT_EQ(snapshot().wheel, 120);

    // In look mode the wheel is still swallowed but not counted.
    os::press_key(vk::kControl);
    EXPECT_NE(snapshot().flags & pointer_flag::kLookMode, 0);
    os::turn_wheel(120, false);
    saw = frame();
    EXPECT_EQ(messages(saw, wm::kMouseWheel), 0u);
    os::release_key(vk::kControl);
    EXPECT_EQ(snapshot().wheel, 120);

    // 1250 ms after the last "ui_open" everything passes.
    advance_ms(1);
    os::press_button(vk::kLeftButton);
    os::turn_wheel(120, false);
    saw = frame();
    EXPECT_EQ(messages(saw, wm::kLeftButtonDown), 1u);
    EXPECT_EQ(saw.wheel, 120);
    // The game received this turn, so it is not added to the menu's count as well: the total stays
    // at 120 and does not become 240.
    EXPECT_EQ(snapshot().wheel, 120);
}

TEST_F(WindowHook, UiCloseArmsTheReleaseMasksOnlyAfterABlock) {
    const MenuInputState& input = menu_input_state();
    // True only when every pad holds the same value, so a single pad left out of the arming or the
    // clearing fails the check.
    const auto pads_armed = [&](std::uint32_t value) {
        return std::all_of(std::begin(input.pad_release_buttons),
                           std::end(input.pad_release_buttons),
                           [&](const auto& b) { return b.load() == value; });
    };
    // Closing without an earlier open must arm nothing, or input the menu never held would be
    // masked.
    ui_close();
    EXPECT_EQ(input.release_keys.load(), 0u);
    EXPECT_TRUE(pads_armed(0));
    ui_open();
    advance_ms(5000);  // lapsed, but it had been started
    ui_close();
    // What counts is that a hold was begun, not that it is still running: 5000 ms is well past its
    // 1250.
    EXPECT_EQ(input.release_keys.load(), 0x1Fu);
    EXPECT_TRUE(pads_armed(0x3FFFF));
    // The next "ui_open" starts afresh.
    ui_open();
    EXPECT_EQ(input.release_keys.load(), 0u);
    EXPECT_TRUE(pads_armed(0));
}

TEST_F(WindowHook, PressTrackingCountsEachCleanPressOnce) {
    os::move_cursor(500, 400);
    PointerSnapshot s = snapshot();
    ASSERT_EQ(s.flags & pointer_flag::kCursorValid, pointer_flag::kCursorValid);
    // 500 - 160 = 340 and 400 - 90 = 310: the snapshot gives client coordinates, while move_cursor
    // takes screen ones.
    EXPECT_EQ(s.cursor_x, 340);  // client origin at (160, 90)
    EXPECT_EQ(s.cursor_y, 310);
    EXPECT_EQ(s.client_width, 1600);
    EXPECT_EQ(s.client_height, 900);

    // Begun with Ctrl held: never counted, even when Ctrl goes up first.
    os::press_key(vk::kControl);
    os::press_button(vk::kLeftButton);
    // A snapshot follows each step, because the order in which Ctrl and the button go up is what
    // this case is about.
    EXPECT_EQ(snapshot().press_count, 0);
    os::release_key(vk::kControl);
    EXPECT_EQ(snapshot().press_count, 0);
    os::release_button(vk::kLeftButton);
    EXPECT_EQ(snapshot().press_count, 0);

    // A clean press counts once however long it is held; its release completes the click.
    os::press_button(vk::kLeftButton);
    s = snapshot();
    EXPECT_EQ(s.press_count, 1);
    EXPECT_NE(s.flags & pointer_flag::kPressHeld, 0);
    EXPECT_EQ(s.press_x, 340);
    // The cursor moves on while the button is down, but press_x stays at 340: it records where the
    // press began.
    os::move_cursor(600, 400);
    s = snapshot();
    EXPECT_EQ(s.press_count, 1);
    EXPECT_EQ(s.press_x, 340);
    EXPECT_EQ(s.release_count, 0);
    os::release_button(vk::kLeftButton);
    s = snapshot();
    EXPECT_EQ(s.release_count, 1);
    EXPECT_EQ(s.flags & pointer_flag::kPressHeld, 0);

    // Ctrl during a press interrupts it: release_count 0, and the release does not complete it.
    os::press_button(vk::kLeftButton);
    EXPECT_EQ(snapshot().press_count, 2);
    os::press_key(vk::kControl);
    // release_count is not a running total. It was 1 after the first click and falls to 0 once
    // Ctrl interrupts the second press, so a reader can tell an interrupted press from a completed
    // one.
    EXPECT_EQ(snapshot().release_count, 0);
    os::release_key(vk::kControl);
    os::release_button(vk::kLeftButton);
    s = snapshot();
    EXPECT_EQ(s.press_count, 2);
    EXPECT_EQ(s.release_count, 0);
}

TEST_F(WindowHook, ForegroundOfAnotherProgramInvalidatesTheCursor) {
    // Belongs to another process, so bringing it to the front means the player has left the game.
    const os::HWND other = os::create_window({os::other_process_id(), &plain_procedure});
    os::set_foreground_window(other);
    EXPECT_EQ(snapshot().flags & pointer_flag::kCursorValid, 0);
    os::set_foreground_window(game_window());
    // The game is in front again, so only the failing query can make the cursor invalid now. The
    // guard flag does not depend on it and stays set.
    os::fail_cursor_queries(true);
    const PointerSnapshot s = snapshot();
    EXPECT_EQ(s.flags & pointer_flag::kCursorValid, 0);
    EXPECT_EQ(s.flags & pointer_flag::kGuardComplete, pointer_flag::kGuardComplete);
}

TEST_F(WindowHook, ARecreatedWindowIsHookedButNeverASecondWhileTheFirstLives) {
    const os::HWND first = game_window();
    ASSERT_EQ(window_procedure(first), our_procedure());
    // This window belongs to the game's own process and is in front, so the only thing against
    // hooking it is that the first one is still alive.
    const os::HWND second = os::create_window({os::own_process_id(), &plain_procedure});
    os::set_foreground_window(second);
    snapshot();
    EXPECT_EQ(window_procedure(second), reinterpret_cast<std::uintptr_t>(&plain_procedure));

    game_input().recreate_window();
    const os::HWND recreated = game_window();
    ASSERT_NE(recreated, first);
    // A new window starts without the hook. It is the snapshot below that notices it and installs
    // one.
    ASSERT_NE(window_procedure(recreated), our_procedure());
    snapshot();
    EXPECT_EQ(window_procedure(recreated), our_procedure());
    os::press_key(vk::kF6);
    os::press_key(vk::kA);
    const vornsim::GameSaw saw = frame();
    EXPECT_EQ(key_messages(saw, vk::kF6), 0u);
    EXPECT_EQ(key_messages(saw, vk::kA), 1u);
}

TEST_F(WindowHook, AHookTheSystemRefusesIsRetriedAtTheNextSnapshot) {
    game_input().recreate_window();
    os::refuse_window_procedure_change(game_window(), true);
    snapshot();
    EXPECT_NE(window_procedure(game_window()), our_procedure());
    // The window is recorded only once the hook is in place. A refused one left on record would
    // look finished and not be tried again.
    EXPECT_EQ(menu_input_state().hooked_window.load(), nullptr);
    os::refuse_window_procedure_change(game_window(), false);
    snapshot();
    EXPECT_EQ(window_procedure(game_window()), our_procedure());
}

TEST_F(WindowHook, RemovalRestoresTheProcedureOrLeavesAForeignSubclassAndPinsThePlugin) {
    const os::HWND window = game_window();
    // Read before the shutdown, while the hook is still installed and the saved procedure is the
    // one to be restored.
    const std::uintptr_t game_procedure = menu_input_state().previous_window_procedure.load();
    vorn_plugin_shutdown(plugin_api(host()));
    EXPECT_EQ(window_procedure(window), game_procedure);
    const auto clean_pins = os::pinned_addresses();
    // After a clean removal nothing calls our procedure any more, so the plugin may be unloaded
    // and must not be pinned.
    EXPECT_EQ(std::find(clean_pins.begin(), clean_pins.end(), our_procedure()), clean_pins.end());

    PluginInfo info{};
    ASSERT_EQ(vorn_plugin_init(plugin_api(host()), &info), 0);
    ASSERT_EQ(window_procedure(window), our_procedure());
    // The value returned is our procedure, so the chain now runs from the foreign one to ours to
    // the game's.
    foreign_procedure_target = os::user32::SetWindowLongPtrW(
        window, os::user32::GWLP_WNDPROC, reinterpret_cast<std::intptr_t>(&foreign_procedure));
    // Putting the game's procedure back now would cut the foreign one out of the chain, so it is
    // left alone. It still calls into our code, which is why the module has to stay loaded and the
    // address is pinned.
    vorn_plugin_shutdown(plugin_api(host()));
    EXPECT_EQ(window_procedure(window), reinterpret_cast<std::uintptr_t>(&foreign_procedure));
    const auto pins = os::pinned_addresses();
    EXPECT_NE(std::find(pins.begin(), pins.end(), our_procedure()), pins.end());
    // Still called through the foreign chain, our procedure now passes everything on.
    os::press_key(vk::kF6);
    // The game sees F6 again: after the shutdown our procedure is only a link in the chain and
    // filters nothing.
    EXPECT_EQ(key_messages(frame(), vk::kF6), 1u);
}

class IncompleteGuard : public InputWorld {
  protected:
    // Removes one function from every library the simulated game imports from, before the game is
    // built, so the guard has no slot to patch for it.
    vornsim::SimGame::Options game_options() const override {
        vornsim::SimGame::Options options;
        for (auto& library : options.imports)
            std::erase_if(library.functions, [](const vornsim::ImportedFunction& f) {
                return f.name == "GetRawInputData";
            });
        return options;
    }
};

TEST_F(IncompleteGuard, WithoutARequiredImportTheWindowIsNeverHookedAndNoHoldIsShown) {
    // 0xF7 is the 247 of the log line below, with one of its eight bits left clear.
    EXPECT_EQ(state().input_guard.coverage, 0xF7u);
    EXPECT_EQ(host().count(3, "Rakoda host input guard import coverage=247"), 1u);
    // A snapshot is what hooks a new window in the other tests, so the check after it shows that
    // the hook is withheld and not merely late.
    snapshot();
    EXPECT_NE(window_procedure(game_window()), our_procedure());
    EXPECT_EQ(snapshot().flags & pointer_flag::kGuardComplete, 0);
    // The game's own slots are patched all the same.
    EXPECT_NE(slot_content("USER32.dll!GetAsyncKeyState"),
              reinterpret_cast<std::uintptr_t>(&os::user32::GetAsyncKeyState));
    // The hold is taken, but without the whole guard the state block reports none.
    ui_open();
    // The hold itself works and is asserted first. Otherwise the missing flag below could just
    // mean that nothing was being held.
    ASSERT_TRUE(is_menu_input_blocked(os::tick_count_ms()));
    publish_ui_state(true);
    EXPECT_EQ(state().ui_bridge.block.state_flags & ui_state_flag::kInputHeld, 0u);
}

}  // namespace
}  // namespace rakoda::test
