// The air-suspension words as the menu and the preset keys send them.

#include "loftra/loftra_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "loftra/loftra_files.h"
#include "store/vehicle_key.h"
#include "support/loftra_fixture.h"
#include "support/scratch_directory.h"

namespace rakoda {
namespace {

using test::LoftraFixture;
using test::read_file;
using test::WorldFixture;

class LoftraCommands : public LoftraFixture {
  protected:
    // Needs a tracked vehicle, because the key it dereferences names the file.
    std::filesystem::path settings_file() {
        return airlift() / "vehicles" / profile_file_name(*state().tracked_key);
    }
};

using LoftraWithoutVehicle = WorldFixture;

TEST_F(LoftraWithoutVehicle, KeyCaptureWordsNeedNoVehicleAndTheRestDo) {
    EXPECT_TRUE(run_loftra_command("air_bind_2"));
    EXPECT_EQ(state().capture_slot, 1);
    EXPECT_TRUE(run_loftra_command("air_bind_cancel"));
    EXPECT_EQ(state().capture_slot, -1);
    EXPECT_TRUE(run_loftra_command("air_unbind_1"));
    EXPECT_EQ(state().status_text, "Preset key cleared.");
    // Known and unknown words alike must throw here, so the vehicle is checked before the word is
    // recognised. air_bind_4 and air_unbind_ lack a valid slot and so do not count as key capture
    // words.
    for (const char* word :
         {"air_save_2", "air_auto", "air_whatever", "air_bind_4", "air_unbind_"}) {
        try {
            run_loftra_command(word);
            // Reached only when the command returned instead of throwing.
            ADD_FAILURE() << word;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Enter a supported vehicle first");
        }
    }
}

TEST_F(LoftraCommands, UnknownWordsReturnFalseWithAVehicle) {
    // A slot past 3, a missing slot number and a wrong capital: the match is exact, and with a
    // vehicle present the answer is false, not an exception.
    EXPECT_FALSE(run_loftra_command("air_save_4"));
    EXPECT_FALSE(run_loftra_command("air_apply_"));
    EXPECT_FALSE(run_loftra_command("air_Auto"));
}

TEST_F(LoftraCommands, SaveTakesTheReferenceAndWritesSettingsAndPreset) {
    // Three steps down of 5 mm give -15, and slot 2 is index 1 in the array.
    save_preset(2, 3);
    EXPECT_TRUE(loftra_settings().reference_set);
    EXPECT_TRUE(loftra_settings().presets[1].stored);
    EXPECT_EQ(loftra_settings().presets[1].values[kFrontHeight], -15.0);
    const std::string text = read_file(settings_file());
    EXPECT_NE(text.find("reference_set=1\n"), std::string::npos) << text;
    // Loading the file again proves that the values on disk match those in memory, not just that a
    // line was written.
    const LoftraSettings back = load_loftra_settings(airlift(), *state().tracked_key);
    EXPECT_EQ(back.presets[1].values, loftra_settings().presets[1].values);
    EXPECT_EQ(back.native_front_mm, loftra_settings().native_front_mm);
}

TEST_F(LoftraCommands, SaveRefusedWhileTheGeometryIsNotApplied) {
    game().set_lowered_suspension(car_, true);
    heavy_tick();
    ASSERT_FALSE(state().geometry_applied);
    air("air_save_1");
    EXPECT_EQ(state().status_text, "Geometry not applied; preset was not saved");
    EXPECT_FALSE(loftra_settings().presets[0].stored);
    // The refusal must come before any directory is created.
    EXPECT_FALSE(std::filesystem::exists(airlift()));
}

TEST_F(LoftraCommands, SaveDuringAMoveStoresTheRoundedPositionReached) {
    save_preset(1, 0);
    command(*stance_command_id("front_height_down"), 5);  // -25
    air("air_save_2");
    air("air_apply_1");
    ASSERT_EQ(state().status_text, "Moving to Loftra preset 1.");
    // 0.0625 is exact in binary, so 16 ticks add up to exactly 1 s and the height can be compared
    // for equality.
    ticks(16, 0.0625);  // halfway through 2 s: -12.5
    ASSERT_EQ(loftra().motion.current[kFrontHeight], -12.5);
    air("air_save_3");
    // -12.5 rounds away from zero to -13, so the preset holds whole millimetres.
    EXPECT_EQ(loftra_settings().presets[2].values[kFrontHeight], -13.0);
    EXPECT_TRUE(loftra().motion.running);  // saving a preset does not stop the glide
}

TEST_F(LoftraCommands, ApplyOfAnEmptySlotIsRefusedButTakesTheReference) {
    air("air_apply_3");
    EXPECT_EQ(state().status_text, "Save this Loftra preset first");
    // The reference is kept even though the slot was empty; only the glide is refused.
    EXPECT_TRUE(loftra_settings().reference_set);
    EXPECT_FALSE(loftra().motion.running);
}

TEST_F(LoftraCommands, ApplyDuringAMoveStartsFromTheIntermediateValues) {
    save_preset(1, 8);  // -40
    save_preset(2, 0);
    air("air_apply_1");
    // 2 s complete the glide to -40; the next 0.6 s cover only part of the way back to 0, so the
    // third command interrupts a move.
    ticks(20, 0.1);
    air("air_apply_2");
    ticks(6, 0.1);
    const double reached = loftra().motion.current[kFrontHeight];
    ASSERT_LT(reached, 0.0);
    ASSERT_GT(reached, -40.0);
    air("air_apply_1");
    EXPECT_EQ(loftra().motion.start[kFrontHeight], reached);
    EXPECT_EQ(loftra().target_slot, 0);
    EXPECT_EQ(state().settings.front_height_mm, -40);  // the destination, at once
    // Applying a preset by hand also holds the automatic mode.
    EXPECT_TRUE(loftra().auto_mode.hold);
}

TEST_F(LoftraCommands, SlotChoicesCycleAndSkipEmptySlotsOnlyInAutomaticMode) {
    // Moving starts at index 1 and wraps from 2 to 0; it has no empty choice.
    for (int expected : {2, 0, 1}) {
        air("air_moving");
        EXPECT_EQ(loftra_settings().moving, expected);
    }
    air("air_parked");
    EXPECT_EQ(loftra_settings().parked, 0);  // slot 1, empty, with automatic mode off
    // Parked also has -1, for no preset, so its cycle has four places: 0, 1, 2, -1.
    air("air_parked");
    air("air_parked");
    air("air_parked");
    EXPECT_EQ(loftra_settings().parked, -1);

    save_preset(1, 2);
    air("air_stopped");  // stopped 1 -> 2 while off
    air("air_stopped");  // -> 3
    air("air_stopped");  // -> 1
    air("air_moving");   // -> 3
    air("air_moving");   // -> 1
    ASSERT_EQ(loftra_settings().moving, 0);
    // Automatic mode can go on because moving and stopped both name slot 1 and parked is -1, which
    // needs no preset.
    air("air_auto");
    ASSERT_TRUE(loftra_settings().automatic);
    air("air_moving");  // only slot 1 is stored: three steps come back to it
    EXPECT_EQ(loftra_settings().moving, 0);
}

TEST_F(LoftraCommands, ParkedChoiceGoesStraightToTheOnlyStoredSlotInAutomaticMode) {
    save_preset(3, 4);
    air("air_moving");   // 2 -> 3
    air("air_stopped");  // 1 -> 2
    air("air_stopped");  // -> 3
    air("air_auto");
    ASSERT_TRUE(loftra_settings().automatic);
    air("air_parked");
    EXPECT_EQ(loftra_settings().parked, 2);  // straight to the stored slot 3
    air("air_parked");
    // Only slot 3 is stored, so the next step leaves the slots and returns to none.
    EXPECT_EQ(loftra_settings().parked, -1);
    EXPECT_EQ(state().status_text, "Loftra settings saved.");
}

TEST_F(LoftraCommands, DurationStepsStopAtTheirLimits) {
    loftra_settings().duration_ms = 250;
    air("air_faster");
    EXPECT_EQ(loftra_settings().duration_ms, 250);
    loftra_settings().duration_ms = 9900;  // possible only from a file
    air("air_slower");
    // 9900 + 250 would be 10150, so the step is cut to 10000; the later faster step starts from
    // there and gives 9750.
    EXPECT_EQ(loftra_settings().duration_ms, 10000);
    air("air_slower");
    EXPECT_EQ(loftra_settings().duration_ms, 10000);
    air("air_faster");
    EXPECT_EQ(loftra_settings().duration_ms, 9750);
    EXPECT_NE(read_file(settings_file()).find("duration_ms=9750\n"), std::string::npos);
    air("air_order_front");
    EXPECT_EQ(loftra_settings().order, 1);
    air("air_order_rear");
    EXPECT_EQ(loftra_settings().order, 2);
    air("air_order_all");
    EXPECT_EQ(loftra_settings().order, 0);
}

TEST_F(LoftraCommands, AutomaticModeNeedsItsPresetsAndSwitchesOffAlways) {
    save_preset(2, 2);  // moving is slot 2; stopped (slot 1) is empty
    air("air_auto");
    EXPECT_EQ(state().status_text, "Save the selected moving, stopped and Parked presets first");
    EXPECT_FALSE(loftra_settings().automatic);
    // With slot 1 stored both choices are filled; parked is still unset and does not block.
    save_preset(1, 0);
    air("air_auto");
    EXPECT_TRUE(loftra_settings().automatic);
    // Switching off needs nothing, even when the files can no longer be written there.
    std::filesystem::remove_all(airlift() / "vehicles");
    air("air_auto");
    EXPECT_FALSE(loftra_settings().automatic);
    EXPECT_EQ(state().status_text, "Loftra settings saved.");
}

TEST_F(LoftraCommands, OnlySlotChoicesMakeTheAutomaticModeDecideAfresh) {
    // A recorded mode and a set hold, so that a reset of either one shows.
    loftra().auto_mode = AutoModeState{auto_mode::kMoving, 1.0, true};
    air("air_order_rear");
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kMoving);
    air("air_moving");
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kUnknown);
    EXPECT_FALSE(loftra().auto_mode.hold);
}

TEST_F(LoftraCommands, ARefusedWriteKeepsTheSettings) {
    std::filesystem::create_directories(settings_file());  // a folder where the file goes
    air("air_order_front");
    // The order in memory must stay as it was when the write fails, so that memory and disk do not
    // drift apart.
    EXPECT_EQ(loftra_settings().order, 0);
    EXPECT_NE(state().status_text, "Loftra settings saved.");
}

}  // namespace
}  // namespace rakoda
