// The preset keys polled every tick: a bound key queues its preset once per press, a capture
// takes the next key as a slot's binding, and nothing is read while another program is in front.

#include "input/preset_keys.h"

#include <gtest/gtest.h>

#include "input/preset_bindings.h"
#include "loftra/loftra_commands.h"
#include "support/input_fixture.h"
#include "support/loftra_fixture.h"
#include "support/scratch_directory.h"

namespace rakoda::test {
namespace {

namespace os = vornsim::os;

std::intptr_t other_program(os::HWND, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return 0;
}

class PresetKeys : public InputWorld {
  protected:
    void SetUp() override {
        InputWorld::SetUp();
        enter();
        ASSERT_TRUE(state().tracked_key);
    }
    void poll() { poll_preset_keys(); }
    void press(std::int32_t key) {
        os::press_key(key);
        poll();
    }
    void release(std::int32_t key) {
        os::release_key(key);
        poll();
    }
    std::vector<std::string> queued() {
        std::vector<std::string> words;
        for (const LoftraAction& a : state().loftra_actions) {
            EXPECT_EQ(a.generation, state().generation()) << a.command;
            words.push_back(a.command);
        }
        return words;
    }
    std::filesystem::path bindings_file() { return *state().loftra_directory / "bindings.ini"; }
};

using Words = std::vector<std::string>;

TEST_F(PresetKeys, ABoundKeyFiresOncePerPressWithExactlyItsModifiers) {
    state().preset_bindings = {{{vk::kF1, 0}, {0, 0}, {0, 0}}};
    press(vk::kControl);
    press(vk::kF1);
    EXPECT_EQ(queued(), Words{});
    release(vk::kF1);
    release(vk::kControl);
    press(vk::kF1);
    EXPECT_EQ(queued(), Words{"air_apply_1"});
    for (int i = 0; i < 5; ++i) poll();  // held: nothing more
    EXPECT_EQ(queued(), Words{"air_apply_1"});
    release(vk::kF1);
    press(vk::kF1);
    EXPECT_EQ(queued(), (Words{"air_apply_1", "air_apply_1"}));
}

TEST_F(PresetKeys, TheSameKeyWithOtherModifiersIsAnotherSlot) {
    state().preset_bindings = {{{0, 0}, {vk::kF1, 0}, {vk::kF1, key_modifier::kCtrl}}};
    press(vk::kF1);
    release(vk::kF1);
    press(vk::kControl);
    press(vk::kF1);
    EXPECT_EQ(queued(), (Words{"air_apply_2", "air_apply_3"}));
}

TEST_F(PresetKeys, AFullLoftraQueueDropsThePress) {
    state().preset_bindings = {{{vk::kF1, 0}, {0, 0}, {0, 0}}};
    for (std::size_t i = 0; i < kMaxPendingLoftraActions; ++i)
        state().loftra_actions.push_back({"air_auto", state().generation()});
    press(vk::kF1);
    EXPECT_EQ(state().loftra_actions.size(), kMaxPendingLoftraActions);
    EXPECT_EQ(state().loftra_actions.back().command, "air_auto");
}

TEST_F(PresetKeys, NothingFiresWhileTheMenuHoldsInputOrWithoutAVehicle) {
    state().preset_bindings = {{{vk::kF1, 0}, {0, 0}, {0, 0}}};
    ui_open();
    press(vk::kF1);
    release(vk::kF1);
    advance_ms(1250);
    press(vk::kF1);
    EXPECT_EQ(queued(), Words{"air_apply_1"});
    release(vk::kF1);
    game().leave_vehicle();
    heavy_tick();
    ASSERT_FALSE(state().tracked_key);
    state().loftra_actions.clear();
    press(vk::kF1);
    EXPECT_EQ(queued(), Words{});
}

TEST_F(PresetKeys, AnotherProgramInFrontReadsNothingAndAKeyHeldOnReturnFiresOnce) {
    state().preset_bindings = {{{vk::kF1, 0}, {vk::kF2, 0}, {0, 0}}};
    press(vk::kF1);
    EXPECT_EQ(queued(), Words{"air_apply_1"});
    const os::HWND other = os::create_window({os::other_process_id(), &other_program});
    os::set_foreground_window(other);
    press(vk::kF2);
    EXPECT_EQ(queued(), Words{"air_apply_1"});
    EXPECT_EQ(state().previous_key_state[vk::kF1], 0);
    // Back in the game with F1 still held: it counts as pressed anew, once.
    release(vk::kF2);
    os::set_foreground_window(game_window());
    poll();
    poll();
    EXPECT_EQ(queued(), (Words{"air_apply_1", "air_apply_1"}));
}

TEST_F(PresetKeys, CaptureTakesTheNextKeyWithItsModifiersAndRefusesReservedOnes) {
    ASSERT_TRUE(run_loftra_command("air_bind_2"));
    EXPECT_EQ(state().capture_slot, 1);
    EXPECT_EQ(state().status_text, "Press a preset key (Ctrl/Shift/Alt allowed); Esc cancels.");
    ASSERT_FALSE(std::filesystem::exists(bindings_file()));

    press(vk::kShift);  // a modifier alone is never taken
    EXPECT_EQ(state().capture_slot, 1);
    EXPECT_EQ(state().status_text, "Press a preset key (Ctrl/Shift/Alt allowed); Esc cancels.");
    press(vk::kF2);
    EXPECT_EQ(state().capture_slot, -1);
    EXPECT_EQ(state().status_text, "Loftra preset key saved.");
    EXPECT_EQ(state().preset_bindings[1], (PresetBinding{vk::kF2, key_modifier::kShift}));
    EXPECT_EQ(read_file(bindings_file()),
              "schema=1\nkey_1=0\nmod_1=0\nkey_2=113\nmod_2=2\nkey_3=0\nmod_3=0\n");
    release(vk::kF2);
    release(vk::kShift);
    EXPECT_EQ(queued(), Words{});  // the captured press applies nothing

    // F6 and a duplicate are refused and the capture stays armed; Esc cancels it.
    ASSERT_TRUE(run_loftra_command("air_bind_1"));
    poll();  // armed a tick before the key goes down
    press(vk::kF6);
    EXPECT_EQ(state().status_text, "Invalid or reserved preset key");
    EXPECT_EQ(state().capture_slot, 0);
    press(vk::kShift);
    press(vk::kF2);
    EXPECT_EQ(state().status_text, "Preset keys must be different");
    EXPECT_EQ(state().capture_slot, 0);
    release(vk::kF2);
    release(vk::kShift);
    press(vk::kEscape);
    EXPECT_EQ(state().capture_slot, -1);
    EXPECT_EQ(state().status_text, "Binding capture cancelled.");
    EXPECT_EQ(state().preset_bindings[0], PresetBinding{});
    EXPECT_EQ(read_file(bindings_file()),
              "schema=1\nkey_1=0\nmod_1=0\nkey_2=113\nmod_2=2\nkey_3=0\nmod_3=0\n");
}

// Backspace (8) and OEM Clear (254) are the ends of the range a capture takes.
TEST_F(PresetKeys, CaptureTakesTheFirstAndTheLastKeyOfTheRange) {
    for (const std::int32_t key : {8, 254}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(run_loftra_command("air_bind_1"));
        poll();
        press(key);
        EXPECT_EQ(state().status_text, "Loftra preset key saved.");
        EXPECT_EQ(state().preset_bindings[0], (PresetBinding{key, 0}));
        release(key);
    }
}

TEST_F(PresetKeys, CaptureWorksWithTheMenuOpenAndBoundKeysDoNotFireMeanwhile) {
    state().preset_bindings = {{{vk::kF1, 0}, {0, 0}, {0, 0}}};
    ui_open();
    ASSERT_TRUE(run_loftra_command("air_bind_3"));
    advance_ms(2000);  // lapsed hold: only the capture keeps bound keys quiet
    press(vk::kF1);
    EXPECT_EQ(state().status_text, "Preset keys must be different");
    press(vk::kA);
    EXPECT_EQ(state().preset_bindings[2], (PresetBinding{vk::kA, 0}));
    EXPECT_EQ(queued(), Words{});
}

// A capture sees a key already down when it is armed as held, whether the poll before read it
// or not; only a key the game sees anew on regaining the foreground counts as pressed.
TEST_F(PresetKeys, AKeyDownWhenTheCaptureIsArmedIsNotTaken) {
    const char* const waiting = "Press a preset key (Ctrl/Shift/Alt allowed); Esc cancels.";
    const char* const saved = "Loftra preset key saved.";
    const char* const taken = "Preset keys must be different";
    struct Row {
        const char* what;
        std::int32_t bound;      // slot 1's key, or 0
        std::int32_t key;        // down when slot 2's capture is armed
        bool down_at_last_poll;  // else it went down after the last poll before the arming
        bool away;               // another program was in front until the arming
        const char* at_arming;   // status after the first capture poll
        const char* pressed_again;
    };
    const Row rows[] = {
        {"an unbound key held", 0, vk::kA, true, false, waiting, saved},
        {"an unbound key pressed with the arming", 0, vk::kA, false, false, waiting, saved},
        {"a bound key held", vk::kF1, vk::kF1, true, false, waiting, taken},
        {"a bound key pressed with the arming", vk::kF1, vk::kF1, false, false, taken, taken},
        {"Esc held", 0, vk::kEscape, true, false, waiting, "Binding capture cancelled."},
        {"a key held on return to the game", 0, vk::kA, true, true, saved, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        state().preset_bindings = {{{row.bound, 0}, {0, 0}, {0, 0}}};
        state().capture_slot = -1;
        if (row.away)
            os::set_foreground_window(os::create_window({os::other_process_id(), &other_program}));
        poll();
        if (row.down_at_last_poll)
            press(row.key);
        else
            os::press_key(row.key);
        os::set_foreground_window(game_window());
        ASSERT_TRUE(run_loftra_command("air_bind_2"));
        poll();
        EXPECT_EQ(state().status_text, row.at_arming);
        if (row.pressed_again != nullptr) {
            release(row.key);
            press(row.key);
            EXPECT_EQ(state().status_text, row.pressed_again);
        }
        os::release_key(row.key);
        poll();
    }
}

// Without a capture only what a bound key needs is read; the game keeps every other key's
// "pressed since the last call" bit.
TEST_F(PresetKeys, APollReadsOnlyTheKeysThatCanMatter) {
    struct Row {
        const char* what;
        PresetBindings bindings;
        bool capturing;
        bool in_front;
        std::size_t reads;
    };
    const Row rows[] = {
        {"nothing bound", {}, false, true, 0},
        {"one key", {{{vk::kF1, 0}, {0, 0}, {0, 0}}}, false, true, 4},
        {"F1, Ctrl+F1 and F2",
         {{{vk::kF1, 0}, {vk::kF1, key_modifier::kCtrl}, {vk::kF2, 0}}},
         false,
         true,
         5},
        {"a capture", {{{vk::kF1, 0}, {0, 0}, {0, 0}}}, true, true, 247},
        {"another program in front", {{{vk::kF1, 0}, {0, 0}, {0, 0}}}, true, false, 0},
    };
    const os::HWND other = os::create_window({os::other_process_id(), &other_program});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        state().preset_bindings = row.bindings;
        state().capture_slot = row.capturing ? 0 : -1;
        os::set_foreground_window(row.in_front ? game_window() : other);
        const std::size_t before = os::async_key_reads();
        poll();
        EXPECT_EQ(os::async_key_reads() - before, row.reads);
    }
}

TEST_F(PresetKeys, UnbindClearsTheSlotAndWritesTheFile) {
    state().preset_bindings = {{{vk::kF1, 0}, {vk::kF2, 0}, {0, 0}}};
    state().capture_slot = 0;
    ASSERT_TRUE(run_loftra_command("air_unbind_2"));
    EXPECT_EQ(state().capture_slot, -1);
    EXPECT_EQ(state().status_text, "Preset key cleared.");
    EXPECT_EQ(read_file(bindings_file()),
              "schema=1\nkey_1=112\nmod_1=0\nkey_2=0\nmod_2=0\nkey_3=0\nmod_3=0\n");
    ASSERT_TRUE(run_loftra_command("air_bind_cancel"));
    EXPECT_EQ(state().status_text, "Binding capture cancelled.");
}

// The whole road: a bound key pressed in the game glides the car to its stored preset.
class PresetKeyRoad : public LoftraFixture {};

TEST_F(PresetKeyRoad, ABoundKeyMovesTheCarToItsPreset) {
    save_preset(1, 4);
    state().preset_bindings = {{{vk::kF1, 0}, {0, 0}, {0, 0}}};
    command(*stance_command_id("front_height_reset"));
    os::press_key(vk::kF1);
    host().tick(0.01);  // polls the key; the queued action makes the next tick heavy
    host().tick(0.01);
    EXPECT_EQ(state().status_text, "Moving to Loftra preset 1.");
    EXPECT_EQ(state().settings.front_height_mm, -20);
}

}  // namespace
}  // namespace rakoda::test
