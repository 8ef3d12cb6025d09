// Where the air suspension meets the stance commands, the state block and the data files.

#include <gtest/gtest.h>

#include <filesystem>

#include "loftra/loftra_files.h"
#include "store/profile_directory.h"
#include "store/vehicle_key.h"
#include "support/loftra_fixture.h"
#include "support/scratch_directory.h"
#include "ui/ui_publish.h"

namespace rakoda {
namespace {

using test::LoftraFixture;
using test::WorldFixture;

using LoftraSeams = LoftraFixture;

TEST_F(LoftraSeams, EraseAlsoErasesTheLoftraDataAndResetsItsState) {
    save_preset(1, 4);
    // Moves the duration off its default 2000 ms, so that the reset below can be seen.
    air("air_slower");
    const std::string name = profile_file_name(*state().tracked_key);
    ASSERT_TRUE(std::filesystem::exists(airlift() / "vehicles" / name));
    command(*stance_command_id("erase"));
    EXPECT_EQ(state().status_text, "Profile deleted; settings reset.");
    EXPECT_FALSE(std::filesystem::exists(airlift() / "vehicles" / name));
    EXPECT_FALSE(std::filesystem::exists(airlift() / "presets" / "1" / name));
    // Still loaded: after an erase the defaults are the loaded state, not a gap waiting for a
    // file.
    EXPECT_TRUE(loftra().loaded);
    EXPECT_FALSE(loftra_settings().any_stored());
    EXPECT_EQ(loftra_settings().duration_ms, 2000);
    EXPECT_FALSE(loftra_settings().reference_set);
}

TEST_F(LoftraSeams, AProfileSavedHalfwayHoldsTheRoundedHeightReached) {
    command(*stance_command_id("front_height_down"), 15);  // -75
    air("air_save_1");
    command(*stance_command_id("front_height_reset"));
    air("air_save_2");
    air("air_apply_1");
    // 16 exact steps of 0.0625 s are 1 s of the 2 s glide from 0 to -75, so -37.5 can be compared
    // exactly.
    ticks(16, 0.0625);  // halfway: -37.5
    ASSERT_EQ(loftra().motion.current[kFrontHeight], -37.5);
    command(*stance_command_id("save"));
    EXPECT_TRUE(loftra().motion.running);  // saving does not stop the glide
    const std::optional<StanceSettings> saved =
        load_profile(*state().profile_directory, *state().tracked_key);
    ASSERT_TRUE(saved);
    // -37.5 is rounded away from zero. The file gets the height reached, while the settings in
    // memory keep the destination.
    EXPECT_EQ(saved->front_height_mm, -38);
    EXPECT_EQ(state().settings.front_height_mm, -75);
}

TEST_F(LoftraSeams, TheStateBlockShowsTheLoftraState) {
    save_preset(1, 4);
    save_preset(3, 0, 2);
    air("air_parked");  // slot 1
    // Rear first: 0.4 s lies in the first half of the 1.75 s glide, when only the rear moves, so
    // its shown height has not reached the destination.
    air("air_order_rear");
    air("air_faster");
    air("air_apply_1");
    ticks(4, 0.1);
    game().set_speed(car_, 3.0f);
    // No tick runs after set_speed(), so the speed is written in by hand.
    loftra().last_speed = 3.0;
    publish_ui_state(true);
    const UiStateBlock& b = state().ui_bridge.block;
    EXPECT_EQ(b.loftra_flags, 0x4u | 0x8u);  // running, held by the applied preset
    EXPECT_EQ(b.loftra_order, 2);
    EXPECT_EQ(b.loftra_duration_ms, 1750);
    // The block counts slots from 1, so index 1 in the settings shows as 2.
    EXPECT_EQ(b.moving_slot, 2);
    EXPECT_EQ(b.stopped_slot, 1);
    EXPECT_EQ(b.parked_slot, 1);
    EXPECT_EQ(b.target_slot, 1);
    // One bit for each stored preset: slots 1 and 3 are bits 0 and 2, 1 + 4 = 5.
    EXPECT_EQ(b.stored_presets, 0x5u);
    EXPECT_EQ(b.preset_values[0][0], -20);
    EXPECT_EQ(b.preset_values[2][3], -10);
    EXPECT_EQ(b.motion_progress,
              static_cast<std::int32_t>(motion_progress(loftra().motion) * 1000));
    EXPECT_GT(b.motion_progress, 0);
    EXPECT_LT(b.motion_progress, 1000);
    EXPECT_EQ(b.last_speed, 1080);  // 3 m/s in hundredths of km/h
    // Mid-glide the axle values shown are the ones reached.
    EXPECT_EQ(b.rear_height_mm,
              from_working_values(loftra().motion.current, state().settings).rear_height_mm);
    EXPECT_NE(b.rear_height_mm, state().settings.rear_height_mm);
}

using LoftraSeamsWithoutVehicle = WorldFixture;

TEST_F(LoftraSeamsWithoutVehicle, TheStateBlockShowsTheLoftraDefaults) {
    heavy_tick();
    const UiStateBlock& b = state().ui_bridge.block;
    EXPECT_EQ(b.loftra_duration_ms, 2000);
    EXPECT_EQ(b.moving_slot, 2);
    EXPECT_EQ(b.stopped_slot, 1);
    // 0 stands for no slot, since -1 in the state becomes 0 when counted from 1.
    EXPECT_EQ(b.parked_slot, 0);
    EXPECT_EQ(b.target_slot, 0);
    // With no glide running the progress reads as finished, not as 0.
    EXPECT_EQ(b.motion_progress, 1000);
}

TEST_F(LoftraSeamsWithoutVehicle, PresetsAndSettingsComeBackFromTheFiles) {
    const VehicleRef car = enter({0x5EDA, "LOW 1", 4});
    command(*stance_command_id("front_height_down"), 4);
    // Both words are queued with the current generation and run in the single tick below.
    state().loftra_actions.push_back({"air_save_3", state().generation()});
    state().loftra_actions.push_back({"air_order_front", state().generation()});
    host().tick(0.01);
    ASSERT_EQ(state().status_text, "Loftra settings saved.");
    game().leave_vehicle();
    heavy_tick();
    // With the record still there, the presets could come back from memory and prove nothing about
    // the files.
    state().parked_vehicles.clear();  // forgotten, as after a restart
    game().enter_vehicle(car);
    heavy_tick();
    EXPECT_TRUE(state().loftra.loaded);
    EXPECT_EQ(state().loftra.settings.order, 1);
    EXPECT_TRUE(state().loftra.settings.reference_set);
    ASSERT_TRUE(state().loftra.settings.presets[2].stored);
    EXPECT_EQ(state().loftra.settings.presets[2].values[kFrontHeight], -20.0);
}

TEST_F(LoftraSeamsWithoutVehicle, AnUnreadableLoftraFileIsLoggedAndRetried) {
    const VehicleKey key{0x5EDA, "LOW 1"};
    std::filesystem::create_directories(airlift() / "vehicles");
    const std::filesystem::path file = airlift() / "vehicles" / profile_file_name(key);
    test::write_file(file, "schema=2\n");
    enter({key.model, key.plate, 4});
    // A file that does not fit must not be replaced by defaults silently: it stays unloaded, is
    // logged at level 3 and keeps its content.
    EXPECT_FALSE(state().loftra.loaded);
    bool logged = false;
    for (const auto& line : host().log())
        logged |= line.level == 3 && line.text == "Loftra settings identity/schema mismatch";
    EXPECT_TRUE(logged);
    EXPECT_EQ(test::read_file(file), "schema=2\n");
    std::filesystem::remove(file);
    // With the file gone, the next heavy tick tries again; a missing file still counts as loaded.
    heavy_tick();
    EXPECT_TRUE(state().loftra.loaded);
}

}  // namespace
}  // namespace rakoda
