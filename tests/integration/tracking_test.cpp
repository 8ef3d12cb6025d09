// Following the player's vehicle and keeping its stance applied, in the simulated game.

#include <gtest/gtest.h>

#include <fstream>

#include "loftra/loftra_files.h"
#include "sim/game/native_hashes.h"
#include "sim/game/sim_memory.h"
#include "stance/stance_command_ids.h"
#include "store/profile_format.h"
#include "store/vehicle_key.h"
#include "support/allocation_counter.h"
#include "support/scratch_directory.h"
#include "support/world_fixture.h"
#include "ui/ui_state_block.h"

namespace rakoda {
namespace {

using test::WorldFixture;

class Tracking : public WorldFixture {
  protected:
    // Written as it stands, bounds or not.
    void write_profile(const VehicleKey& key, const StanceSettings& settings) {
        std::filesystem::create_directories(profiles());
        std::ofstream(profiles() / profile_file_name(key), std::ios::binary | std::ios::trunc)
            << format_profile(key, settings);
    }
};

TEST_F(Tracking, EnteringAVehicleTracksAndAppliesIt) {
    const std::uint64_t before = state().generation();
    enter({0xff, "ab 12", 4});
    ASSERT_TRUE(state().tracked_key);
    EXPECT_EQ(*state().tracked_key, (VehicleKey{0xff, "AB 12"}));
    EXPECT_TRUE(state().geometry_applied);
    EXPECT_TRUE(state().profile_read);
    EXPECT_EQ(state().status_text, "Settings applied.");
    EXPECT_GE(state().generation(), before + 1);
}

// The game's last vehicle need not be the one the player sits in: adoption's capture of that
// other car is not taken for the player's, and commands and Save go to the car the player is in.
TEST_F(Tracking, ThePlayersCarIsTrackedWhenTheGamesLastVehicleIsAnother) {
    const VehicleRef other = game().create_vehicle({0xfe, "CD 34", 4});  // without a profile
    const VehicleRef car = game().create_vehicle({0xff, "AB 12", 4});
    game().enter_vehicle(car);
    game().set_last_vehicle(other);
    heavy_tick();
    ASSERT_TRUE(state().tracked_key);
    EXPECT_EQ(*state().tracked_key, (VehicleKey{0xff, "AB 12"}));
    const vornsim::VehicleReport other_before = game().report(other);
    const float car_before = game().report(car).wheels[0].height_offset_m;

    command(*stance_command_id("front_height_up"));
    EXPECT_FLOAT_EQ(game().report(car).wheels[0].height_offset_m, car_before + 0.005f);
    command(stance_command::kSave);
    EXPECT_TRUE(std::filesystem::exists(profiles() / profile_file_name({0xff, "AB 12"})));
    EXPECT_FALSE(std::filesystem::exists(profiles() / profile_file_name({0xfe, "CD 34"})));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(game().report(other).wheels[i].height_offset_m,
                  other_before.wheels[i].height_offset_m);
}

TEST_F(Tracking, LightTicksWithATrackedVehicleAllocateNothing) {
    enter();
    host().tick(0.01);
    const std::size_t before = test::allocation_count();
    for (int i = 0; i < 40; ++i) host().tick(0.01);  // 0.4 s: no heavy tick yet
    EXPECT_EQ(test::allocation_count(), before);
}

TEST_F(Tracking, VehiclesWithoutFourWheelsOrAKeyAreNeverTracked) {
    // The menu is told when it is the plate that keeps a four-wheel car from a profile.
    const struct {
        vornsim::VehicleDesign design;
        bool keyless_car;
    } cases[] = {{{0xff, "AB 12", 3}, false}, {{0xff, "AB 12", 6}, false}, {{0xff, "", 4}, true},
                 {{0xff, "AB-12", 4}, true},  {{0xff, "", 2}, false},     {{0, "AB 12", 4}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design.plate + " wheels " + std::to_string(c.design.wheel_count));
        enter(c.design);
        EXPECT_FALSE(state().tracked_key);
        EXPECT_EQ((state().ui_bridge.block.state_flags & ui_state_flag::kKeylessCar) != 0,
                  c.keyless_car);
        game().leave_vehicle();
        heavy_tick();
        EXPECT_EQ(state().ui_bridge.block.state_flags & ui_state_flag::kKeylessCar, 0u);
    }
    host().clear_log();
    queue(stance_command::kStatus);
    heavy_tick();
    EXPECT_TRUE(host().log().empty());  // no tracked vehicle: the command is dropped unreported
}

TEST_F(Tracking, AnUnreadableProfileIsRetriedAndNothingIsWritten) {
    const VehicleRef car = game().create_vehicle({0xff, "AB 12", 4});
    const auto untouched = game().report(car);
    StanceSettings bad;
    bad.front_height_mm = 250;
    const VehicleKey key{0xff, "AB 12"};
    write_profile(key, bad);

    game().enter_vehicle(car);
    for (int i = 0; i < 4; ++i) heavy_tick();
    EXPECT_EQ(host().count(4,
                           "Rakoda profile not loaded: Profile axle adjustment outside "
                           "-200..200 mm"),
              1u);
    EXPECT_EQ(host().count(3, "Profile read pending; retrying automatically"), 1u);
    const auto named = [&](const std::string& reason) {
        return host().count(4, "Rakoda profile file " + profile_file_name(key) +
                                   " in the profiles folder cannot be read: " + reason +
                                   "; nothing is written to the car until it can be, or Erase "
                                   "deletes it");
    };
    EXPECT_EQ(named("Profile axle adjustment outside -200..200 mm"), 1u);
    EXPECT_EQ(state().status_text, "Waiting for vehicle geometry...");
    EXPECT_FALSE(state().profile_read);
    EXPECT_EQ(to_text(game().report(car)), to_text(untouched));

    // Damaged otherwise, with Windows line ends on the way: named again, once.
    test::write_file(profiles() / profile_file_name(key), "schema=4\r\nmodel=00000000000000ff\r\n");
    for (int i = 0; i < 3; ++i) heavy_tick();
    EXPECT_EQ(named("Incomplete profile identity/schema"), 1u);

    // Once the file is mended, the silent retry picks it up and the stance is applied.
    StanceSettings good;
    good.front_track_width_mm = 100;
    write_profile(key, good);
    heavy_tick();
    EXPECT_TRUE(state().profile_read);
    EXPECT_EQ(state().settings, good);
    EXPECT_TRUE(state().geometry_applied);

    // Damaged again as it was last named, and met by another car of the same key: a new
    // episode, named again.
    test::write_file(profiles() / profile_file_name(key), "schema=4\r\nmodel=00000000000000ff\r\n");
    game().leave_vehicle();
    heavy_tick();
    game().enter_vehicle(game().create_vehicle({0xff, "AB 12", 4}));
    heavy_tick();
    EXPECT_EQ(named("Incomplete profile identity/schema"), 2u);
}

// A stored preset used to get the vehicle's Loftra data loaded at once, and its step then wrote
// the default stance and marked the car applied, which made every heavy tick log the pending read.
TEST_F(Tracking, ADamagedProfileBesideStoredPresetsWritesNothingAndLogsThePendingReadOnce) {
    const VehicleKey key{0xff, "AB 12"};
    LoftraSettings loftra;
    loftra.reference_set = true;  // not the car's own reference: a Loftra write would show
    loftra.native_front_mm = 60;
    loftra.native_rear_mm = 70;
    save_loftra_settings(airlift(), key, loftra);
    save_loftra_preset(airlift(), key, 0, StanceWorkingValues{-30, 0, 0, -30, 0, 0});
    std::filesystem::create_directories(profiles());
    test::write_file(profiles() / profile_file_name(key), "schema=4\nmodel=00000000000000ff\n");

    const VehicleRef car = game().create_vehicle({key.model, key.plate, 4});
    const std::vector<std::uint8_t> untouched = game().memory();
    game().enter_vehicle(car);
    for (int i = 0; i < 300; ++i) host().tick(1.0 / 60);  // 5 s: light and heavy ticks

    EXPECT_TRUE(game().memory() == untouched) << "written before the profile was read";
    EXPECT_FALSE(state().loftra.loaded);
    EXPECT_FALSE(state().geometry_applied);
    EXPECT_EQ(host().count(3, "Profile read pending; retrying automatically"), 1u);

    test::write_file(profiles() / profile_file_name(key), format_profile(key, StanceSettings{}));
    heavy_tick();
    EXPECT_TRUE(state().profile_read);
    EXPECT_TRUE(state().loftra.loaded);
    EXPECT_TRUE(state().loftra.settings.presets[0].stored);
    EXPECT_TRUE(state().geometry_applied);
}

// Loftra waits for the profile, but the menu shows what is stored, as stored, and reads it once.
TEST_F(Tracking, WhileTheProfileWaitsTheBlockShowsThePresetsOnDisk) {
    const VehicleKey key{0xff, "AB 12"};
    save_loftra_preset(airlift(), key, 0, StanceWorkingValues{-60, -35, 0, -40, 0, 10});
    save_loftra_preset(airlift(), key, 2, StanceWorkingValues{0, 0, 20, 0, 0, 0});
    std::filesystem::create_directories(profiles());
    test::write_file(profiles() / profile_file_name(key), "schema=4\nmodel=00000000000000ff\n");
    enter({key.model, key.plate, 4});
    ASSERT_FALSE(state().profile_read);
    const UiStateBlock& block = state().ui_bridge.block;
    EXPECT_EQ(block.stored_presets, 0b101u);
    EXPECT_EQ(block.preset_values[0][0], -60);
    EXPECT_EQ(block.preset_values[0][1], -35);
    EXPECT_EQ(block.preset_values[0][5], 10);
    EXPECT_EQ(block.preset_values[2][2], 20);
    EXPECT_FALSE(state().loftra.loaded);

    // Read once per wait, not at every heavy tick: a preset removed meanwhile still shows.
    std::filesystem::remove(loftra_preset_directory(airlift(), 2) / profile_file_name(key));
    heavy_tick();
    EXPECT_EQ(block.stored_presets, 0b101u);
    // Read: Loftra loads and the block shows its own presets.
    test::write_file(profiles() / profile_file_name(key), format_profile(key, StanceSettings{}));
    heavy_tick();
    ASSERT_TRUE(state().loftra.loaded);
    EXPECT_EQ(block.stored_presets, 0b001u);
    // Another car: nothing of this one is shown.
    game().leave_vehicle();
    heavy_tick();
    EXPECT_EQ(block.stored_presets, 0u);
}

// The first car's read does not count for the next one: its damaged profile is waited for.
TEST_F(Tracking, TheNextCarsDamagedProfileIsWaitedForAfterACarWhoseProfileWasRead) {
    game().enter_vehicle(game().create_vehicle({0xfe, "CD 34", 4}));
    heavy_tick();
    ASSERT_TRUE(state().profile_read);
    const VehicleKey key{0xff, "AB 12"};
    std::filesystem::create_directories(profiles());
    test::write_file(profiles() / profile_file_name(key), "schema=4\nmodel=00000000000000ff\n");
    game().leave_vehicle();
    game().enter_vehicle(game().create_vehicle({key.model, key.plate, 4}));
    heavy_tick();
    ASSERT_EQ(state().tracked_key, key);
    EXPECT_FALSE(state().profile_read);
    EXPECT_FALSE(state().geometry_applied);
    EXPECT_EQ(host().count(3, "Profile read pending; retrying automatically"), 1u);
}

// Two cars in a row whose profiles cannot be read: the second shows its own presets on disk (here
// none), never the first one's, whether the player left the first or got straight into the next.
TEST_F(Tracking, TheNextCarWaitingForItsProfileShowsItsOwnPresetsNotThePreviousCars) {
    const VehicleKey first{0xff, "AB 12"};
    save_loftra_preset(airlift(), first, 1, StanceWorkingValues{-60, -35, 0, -40, 0, 10});
    std::filesystem::create_directories(profiles());
    for (const bool leave_between : {true, false}) {
        SCOPED_TRACE(leave_between ? "left the first car" : "straight into the next");
        const VehicleKey next{0xfe, leave_between ? "CD 34" : "EF 56"};
        for (const VehicleKey& key : {first, next})
            test::write_file(profiles() / profile_file_name(key), "schema=4\nmodel=00\n");
        game().enter_vehicle(game().create_vehicle({first.model, first.plate, 4}));
        heavy_tick();
        ASSERT_FALSE(state().profile_read);
        const UiStateBlock& block = state().ui_bridge.block;
        ASSERT_EQ(block.stored_presets, 0b010u);
        if (leave_between) {
            game().leave_vehicle();
            heavy_tick();
        }
        game().enter_vehicle(game().create_vehicle({next.model, next.plate, 4}));
        heavy_tick();
        ASSERT_EQ(state().tracked_key, next);
        ASSERT_FALSE(state().profile_read);
        EXPECT_EQ(block.stored_presets, 0u);
        EXPECT_EQ(block.preset_values[1][0], 0);
        game().leave_vehicle();
        heavy_tick();
    }
}

TEST_F(Tracking, EraseWhileTheProfileReadIsPendingDeletesItAndResets) {
    StanceSettings bad;
    bad.rear_camber_tenths = -400;
    const VehicleKey key{0xff, "AB 12"};
    write_profile(key, bad);
    enter({0xff, "AB 12", 4});
    ASSERT_FALSE(state().profile_read);

    command(stance_command::kErase);
    EXPECT_EQ(state().status_text, "Profile deleted; settings reset.");
    EXPECT_FALSE(std::filesystem::exists(profiles() / profile_file_name(key)));
    EXPECT_EQ(state().settings, StanceSettings{});
    EXPECT_TRUE(state().geometry_applied);
    for (const vornsim::LogLine& line : host().log())
        EXPECT_EQ(line.text.find("Rakoda command refused"), std::string::npos) << line.text;
}

TEST_F(Tracking, TheGameIsToldOfAChangeOnlyWhenSettingsChange) {
    enter();
    const std::size_t calls = host().native_calls(vornsim::native_hash::kVehicleChanged);
    command(0);  // front_height_up
    EXPECT_EQ(host().native_calls(vornsim::native_hash::kVehicleChanged), calls + 1);
    heavy_tick();
    heavy_tick();
    EXPECT_EQ(host().native_calls(vornsim::native_hash::kVehicleChanged), calls + 1);
}

TEST_F(Tracking, ACharacterSwitchReleasesAndTracksAgainInOneTick) {
    enter();
    const std::uint64_t before = state().generation();
    const std::size_t lines = host().log().size();
    game().switch_character();
    game().enter_vehicle(state().tracked_capture.ref);
    heavy_tick();
    EXPECT_TRUE(state().tracked_key);
    EXPECT_GE(state().generation(), before + 2);
    EXPECT_GT(host().log().size(), lines);         // a new status line for the re-tracked vehicle
    EXPECT_TRUE(state().parked_vehicles.empty());  // taken back from the parked list
}

TEST_F(Tracking, ARebuiltVehicleUnderTheSamePlateCountsAsNew) {
    const VehicleRef car = enter({0xff, "AB 12", 4});
    command(0);
    const std::uint64_t before = state().generation();
    game().reuse_reference(car, {0xff, "AB 12", 4});
    game().enter_vehicle(car);
    heavy_tick();
    ASSERT_TRUE(state().tracked_key);
    EXPECT_GE(state().generation(), before + 2);
    EXPECT_EQ(state().settings, StanceSettings{});  // no profile: the earlier change is gone
}

TEST_F(Tracking, LeavingReleasesAndStaleActionsAreIgnored) {
    enter();
    const std::uint64_t old = state().generation();
    game().leave_vehicle();
    heavy_tick();
    EXPECT_FALSE(state().tracked_key);
    EXPECT_GT(state().generation(), old);

    enter();
    queue(0, old);                   // for the earlier selection: skipped
    queue(2, state().generation());  // current: runs
    host().tick(0.01);
    EXPECT_EQ(host().count(3, "Rakoda: ignored action for a previous vehicle selection"), 1u);
    EXPECT_EQ(state().settings.front_height_mm, 0);
    EXPECT_EQ(state().settings.rear_height_mm, 5);
}

TEST_F(Tracking, AFailingCommandEndsTheBatch) {
    enter({0xff, "AB 12", 4});
    std::filesystem::create_directories(profiles());
    std::ofstream(profiles() / profile_file_name({0xff, "AB 12"}), std::ios::binary)
        << "not a profile\n";
    host().clear_log();
    queue(stance_command::kStatus);
    queue(stance_command::kLoad);  // raises on the damaged file
    queue(0);                      // discarded
    host().tick(0.01);
    EXPECT_EQ(state().status_text,
              "Change could not be applied. Your prepared values are retained.");
    ASSERT_EQ(host().log().size(), 2u);
    EXPECT_EQ(host().log()[0].level, 2);  // the status line of "status"
    EXPECT_EQ(host().log()[1].level, 4);
    EXPECT_EQ(host().log()[1].text.rfind("Rakoda command refused; prepared values retained: ", 0),
              0u);
    EXPECT_EQ(state().settings.front_height_mm, 0);
}

TEST_F(Tracking, RebuiltWheelsAreRecoveredAndUnbindableOnesReported) {
    const VehicleRef car = enter({0xff, "AB 12", 4});
    command(4);  // front_width_up
    const std::string tuned = to_text(game().report(car));
    const std::size_t calls = host().native_calls(vornsim::native_hash::kVehicleChanged);
    game().rebuild_wheels(car);
    heavy_tick();
    EXPECT_EQ(host().count(2, "Rakoda geometry recovered for plate AB 12"), 1u);
    EXPECT_EQ(host().native_calls(vornsim::native_hash::kVehicleChanged), calls + 1);
    EXPECT_EQ(to_text(game().report(car)), tuned);

    const VehicleRef odd = game().create_vehicle({0xfe, "CD 34", 4});
    vornsim::poke<float>(
        game().objects(odd).wheels[0] + vornsim::wheel_field::kNativeDimensions + 4,
        0.4f);  // a rim larger than its tire
    game().enter_vehicle(odd);
    heavy_tick();
    EXPECT_EQ(host().count(3, "Rakoda geometry unavailable: Wheel binding could not be verified"),
              1u);
    EXPECT_EQ(state().status_text, "Waiting for vehicle geometry...");
}

}  // namespace
}  // namespace rakoda
