// The 36 stance commands against a tracked vehicle in the simulated game.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "geometry/dimension_counters.h"
#include "sim/game/geometry_report.h"
#include "sim/os/clock.h"
#include "stance/profile_access.h"
#include "stance/stance_command_ids.h"
#include "stance/status_line.h"
#include "store/profile_directory.h"
#include "store/vehicle_key.h"
#include "support/scratch_directory.h"
#include "support/world_fixture.h"
#include "ui/ui_state_block.h"

namespace rakoda {
namespace {

using test::WorldFixture;

// Drives stance commands through the queue and tick of a plugin that tracks one simulated
// four-wheeled car, then checks what each leaves behind: the settings, the status text, the log,
// the wheel geometry and the files. Command names are turned into ids first, and a name has to be
// a known one because the lookup result is dereferenced unchecked. Every test starts from a
// freshly entered car, so expected values count from the defaults of 0 for heights, track widths
// and cambers and 100 for wheel percentages. Settings and geometry are checked separately, since a
// refused apply changes the first and not the second.
constexpr std::uint64_t id_of(std::string_view name) {
    return *stance_command_id(name);
}

class StanceCommands : public WorldFixture {
  protected:
    void SetUp() override {
        WorldFixture::SetUp();
        car_ = enter({0xff, "AB 12", 4});
    }
    // The block's unsaved flag, as the next publication shows it.
    bool unsaved() {
        host().tick(0.001);
        return (state().ui_bridge.block.state_flags & ui_state_flag::kUnsaved) != 0;
    }
    VehicleRef car_;
};

TEST_F(StanceCommands, StepsAreClampedToTheirBounds) {
    // The member pointer lets one loop cover different settings. One height or width step is 5 mm,
    // so 198 would become 203 and stops at 200, and -197 would become -202 and stops at -200. A
    // camber step is one tenth, so 7 becomes 8. Resets go to 0 for camber but to 100 for a
    // percentage.
    const struct {
        const char* command;
        std::int32_t StanceSettings::*field;
        std::int32_t start, expected;
    } cases[] = {
        {"front_height_up", &StanceSettings::front_height_mm, 198, 200},
        {"front_height_up", &StanceSettings::front_height_mm, 200, 200},
        {"rear_width_down", &StanceSettings::rear_track_width_mm, -197, -200},
        {"rear_camber_down", &StanceSettings::rear_camber_tenths, -150, -150},
        {"front_camber_up", &StanceSettings::front_camber_tenths, 7, 8},
        {"front_diameter_down", &StanceSettings::front_wheel_diameter_percent, 75, 75},
        {"rear_wheel_width_up", &StanceSettings::rear_wheel_width_percent, 150, 150},
        {"rear_camber_reset", &StanceSettings::rear_camber_tenths, -35, 0},
        {"front_wheel_width_reset", &StanceSettings::front_wheel_width_percent, 140, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Written straight into the state, so a row can start at a value such as 198 that 5 mm
        // steps from zero never reach.
        state().settings.*c.field = c.start;
        // Cleared so that the text below must come from this command; a step that is already at
        // its bound still reports an update.
        state().status_text.clear();
        command(id_of(c.command));
        EXPECT_EQ(state().settings.*c.field, c.expected);
        EXPECT_EQ(state().status_text, "Setting updated.");
    }
}

TEST_F(StanceCommands, StatusLineIsExact) {
    command(stance_command::kStatus);
    ASSERT_EQ(host().log().back().text.rfind("Rakoda model=ff plate=AB 12 ", 0), 0u);
    // Every heavy tick checked the wheel sizes; the line of a car whose were never checked:
    host().clear_log();
    reset_dimension_counters();
    // Called directly instead of through the command, whose tick would check the wheels and raise
    // the counters again.
    log_status_line();
    ASSERT_EQ(host().log().size(), 1u);
    EXPECT_EQ(host().log()[0].level, 2);
    EXPECT_EQ(host().log()[0].text,
              "Rakoda model=ff plate=AB 12 front_height_mm=0 rear_height_mm=0 "
              "front_track_width_mm=0 rear_track_width_mm=0 front_camber_tenths=0 "
              "rear_camber_tenths=0 front_diameter_percent=100 rear_diameter_percent=100 "
              "front_wheel_width_percent=100 rear_wheel_width_percent=100 geometry_applied=1 "
              "dimension_checks=0 mesh_controllers=0 dimension_writes=0 "
              "native_mesh_refreshes=0 dimension_invalid=0 contact_refreshes=0 "
              "collision_updates=0 wheel_hierarchies=30,31,32,33,");
    state().settings.front_camber_tenths = -35;
    command(stance_command::kStatus);
    // Camber is printed as the stored whole tenths, so -3.5 degrees reads -35.
    EXPECT_NE(host().log().back().text.find(" front_camber_tenths=-35 "), std::string::npos);
}

TEST_F(StanceCommands, TrackWidthAndCamberMoveTheWheels) {
    const auto before = game().report(car_);
    command(id_of("front_width_up"), 20);  // +100 mm total: 0.05 m per side
    command(id_of("rear_camber_down"), 10);
    const auto after = game().report(car_);
    // Each side takes half of the 100 mm, and the signs differ because the wheels of an axle move
    // outwards in opposite directions along x.
    EXPECT_NEAR(after.wheels[0].x_m - before.wheels[0].x_m, -0.05, 1e-5);
    EXPECT_NEAR(after.wheels[1].x_m - before.wheels[1].x_m, 0.05, 1e-5);
    EXPECT_NEAR(after.wheels[2].roll_deg - before.wheels[2].roll_deg,
                -(after.wheels[3].roll_deg - before.wheels[3].roll_deg), 1e-4);
    // Ten steps of a tenth make one degree. The check above only proves that left and right mirror
    // each other, so the size needs its own.
    EXPECT_NEAR(std::abs(after.wheels[3].roll_deg - before.wheels[3].roll_deg), 1.0, 1e-3);
}

TEST_F(StanceCommands, ARefusedApplyKeepsTheValueAndSaveIsRefused) {
    game().set_lowered_suspension(car_, true);  // the game's own mode: the writer yields
    command(id_of("front_height_down"));
    EXPECT_EQ(state().settings.front_height_mm, -5);
    EXPECT_FALSE(state().geometry_applied);
    EXPECT_EQ(state().status_text,
              "Change could not be applied. Your prepared values are retained.");
    host().clear_log();
    // Save goes by whether the geometry is applied, so it refuses here although the settings hold
    // a valid -5. The refusal comes before the profile directory is created.
    command(stance_command::kSave);
    EXPECT_EQ(host().count(4,
                           "Rakoda command refused; prepared values retained: Geometry not "
                           "applied; refusing to save a misleading profile"),
              1u);
    EXPECT_FALSE(std::filesystem::exists(profiles()));
}

TEST_F(StanceCommands, SaveLoadResetAndErase) {
    command(id_of("rear_height_up"), 3);
    command(stance_command::kSave);
    EXPECT_EQ(state().status_text, "Profile saved.");
    EXPECT_EQ(host().count(2, "Rakoda applied profile saved"), 1u);

    // Reset touches the live settings and leaves the saved file alone, which is why the load below
    // can bring back 15, three steps of 5 mm.
    command(stance_command::kReset);
    EXPECT_EQ(state().status_text, "All ten settings reset.");
    EXPECT_EQ(state().settings, StanceSettings{});

    command(stance_command::kLoad);
    EXPECT_EQ(state().status_text, "Profile reloaded.");
    EXPECT_EQ(state().settings.rear_height_mm, 15);

    command(stance_command::kErase);
    EXPECT_EQ(state().status_text, "Profile deleted; settings reset.");
    EXPECT_EQ(state().settings, StanceSettings{});
    EXPECT_FALSE(std::filesystem::exists(profiles() / profile_file_name({0xff, "AB 12"})));

    // Without a profile: load changes nothing, erase still resets.
    command(id_of("front_width_up"));
    // Taken with an unsaved 5 mm step applied, to show that a load that finds no profile disturbs
    // neither the wheels nor the prepared value.
    const std::string wheels = to_text(game().report(car_));
    command(stance_command::kLoad);
    EXPECT_EQ(to_text(game().report(car_)), wheels);
    EXPECT_EQ(state().status_text, "No saved profile for this vehicle.");
    EXPECT_EQ(host().count(3, "Rakoda: no saved profile; prepared values retained"), 1u);
    EXPECT_EQ(state().settings.front_track_width_mm, 5);
    command(stance_command::kErase);
    EXPECT_EQ(state().status_text, "Profile deleted; settings reset.");
    EXPECT_EQ(state().settings, StanceSettings{});
}

// The block's unsaved flag follows what the profile on disk holds, through each command that
// changes either, a change of car and a Loftra preset.
TEST_F(StanceCommands, TheUnsavedFlagFollowsTheProfileOnDisk) {
    EXPECT_FALSE(unsaved());  // no profile, the stock stance
    command(id_of("rear_height_up"), 3);
    EXPECT_TRUE(unsaved());
    command(id_of("rear_height_reset"));
    EXPECT_FALSE(unsaved());
    command(id_of("rear_height_up"), 3);
    command(stance_command::kSave);
    EXPECT_FALSE(unsaved());
    command(stance_command::kReset);  // the profile still holds +15
    EXPECT_TRUE(unsaved());
    command(stance_command::kLoad);
    EXPECT_FALSE(unsaved());
    command(id_of("front_camber_down"));
    EXPECT_TRUE(unsaved());

    // Another car, without a profile; back in the first, its change is still unsaved.
    const VehicleRef other = game().create_vehicle({0xff, "CD 34", 4});
    game().enter_vehicle(other);
    heavy_tick();
    EXPECT_FALSE(unsaved());
    game().leave_vehicle();
    heavy_tick();
    EXPECT_FALSE(unsaved());  // nothing tracked
    game().enter_vehicle(car_);
    heavy_tick();
    EXPECT_TRUE(unsaved());

    // A preset changes the settings as well; erase leaves nothing to differ from.
    state().loftra_actions.push_back({"air_save_1", state().generation()});
    heavy_tick();
    command(stance_command::kLoad);
    state().loftra_actions.push_back({"air_apply_1", state().generation()});
    heavy_tick();
    EXPECT_TRUE(unsaved());
    // Saved halfway through the glide: the disk holds the stance reached while the car is bound
    // for the preset, which stays unsaved until it is saved there.
    ASSERT_TRUE(state().loftra.motion.running);
    command(stance_command::kSave);
    ASSERT_EQ(state().status_text, "Profile saved.");
    EXPECT_NE(load_vehicle_profile(*state().tracked_key), state().settings);
    EXPECT_TRUE(unsaved());
    for (int i = 0; i < 200 && state().loftra.motion.running; ++i) host().tick(0.1);
    ASSERT_FALSE(state().loftra.motion.running);
    command(stance_command::kSave);
    EXPECT_FALSE(unsaved());
    command(stance_command::kErase);
    EXPECT_FALSE(unsaved());
    command(stance_command::kLoad);  // no profile: the stock stance is what the disk means
    EXPECT_FALSE(unsaved());

    // A profile that cannot be read: nothing is known to differ from.
    std::ofstream(profiles() / profile_file_name({0xff, "EF 56"})) << "damaged";
    game().enter_vehicle(game().create_vehicle({0xff, "EF 56", 4}));
    heavy_tick();
    command(id_of("front_height_up"));
    ASSERT_FALSE(state().profile_read);
    EXPECT_FALSE(unsaved());
}

// A car whose profile holds a stance is not unsaved once tracked, whichever way it comes to be:
// entered, adopted on foot as the game's last vehicle and then entered, entered again after
// leaving it, or with a profile that could not be read, mended while parked or while driven.
// A profile edited by hand and then loaded is what the disk holds as well.
TEST_F(StanceCommands, AStoredStanceIsNotUnsavedHoweverItsCarComesToBeTracked) {
    StanceSettings stored;
    stored.front_height_mm = -30;
    stored.rear_camber_tenths = -20;
    const auto get_in = [this](VehicleRef car) {
        game().enter_vehicle(car);
        heavy_tick();
    };
    const auto store = [&](const VehicleKey& key, const StanceSettings& settings) {
        save_profile(*state().profile_directory, key, settings);
    };
    const auto get_in_unread = [&](VehicleRef car, const VehicleKey& key) {
        test::write_file(profiles() / profile_file_name(key), "damaged");
        get_in(car);
        ASSERT_FALSE(state().profile_read);
    };
    const struct {
        const char* how;
        std::function<void(VehicleRef, const VehicleKey&)> play;
    } cases[] = {
        {"entered", [&](VehicleRef car, const VehicleKey&) { get_in(car); }},
        {"adopted on foot, then entered",
         [&](VehicleRef car, const VehicleKey&) {
             game().enter_vehicle(car);
             game().leave_vehicle();
             heavy_tick();
             ASSERT_FALSE(state().tracked_key);
             get_in(car);
         }},
        {"left and entered again",
         [&](VehicleRef car, const VehicleKey&) {
             get_in(car);
             game().leave_vehicle();
             heavy_tick();
             get_in(car);
         }},
        {"left unread, read while parked",
         [&](VehicleRef car, const VehicleKey& key) {
             get_in_unread(car, key);
             game().leave_vehicle();
             heavy_tick();
             store(key, stored);
             heavy_tick();
             get_in(car);
         }},
        {"unread, mended while driven",
         [&](VehicleRef car, const VehicleKey& key) {
             get_in_unread(car, key);
             store(key, stored);
             heavy_tick();
         }},
    };
    std::uint32_t plate = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        game().leave_vehicle();
        heavy_tick();
        const VehicleKey key{0xfe, "CD " + std::to_string(++plate)};
        store(key, stored);
        c.play(game().create_vehicle({key.model, key.plate, 4}), key);
        ASSERT_EQ(state().tracked_key, key);
        ASSERT_TRUE(state().profile_read);
        ASSERT_EQ(state().settings, stored);
        EXPECT_FALSE(unsaved());
    }

    StanceSettings edited = stored;
    edited.front_wheel_width_percent = 120;
    store(*state().tracked_key, edited);
    command(stance_command::kLoad);
    ASSERT_EQ(state().settings, edited);
    EXPECT_FALSE(unsaved());
}

TEST_F(StanceCommands, CapturesWriteFreshDirectories) {
    vornsim::os::set_tick_count_ms(123456);  // both captures in the same millisecond
    const std::uint64_t n = state().capture_counter;
    // Both are queued before a single tick, so they run at the same clock reading and only the
    // counter can keep their directory names apart.
    queue(stance_command::kCapture);
    queue(stance_command::kCapture);
    host().tick(0.01);
    EXPECT_EQ(host().count(2, "Rakoda read-only wheel capture written"), 2u);
    const std::filesystem::path diagnostics = temp_ / "rakoda" / "diagnostics";
    const std::filesystem::path dirs[] = {diagnostics / ("123456-" + std::to_string(n + 1)),
                                          diagnostics / ("123456-" + std::to_string(n + 2))};
    // Exactly two entries: neither capture reused the other's directory or left an extra one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(diagnostics), {}), 2);
    for (const auto& dir : dirs) {
        EXPECT_TRUE(std::filesystem::exists(dir / "observation.txt"));
        for (int c = 30; c <= 33; ++c)
            EXPECT_EQ(std::filesystem::file_size(dir / ("wheel_" + std::to_string(c) + ".bin")),
                      5088u);
    }
}

TEST_F(StanceCommands, CaptureIsRefusedWithoutAPluginDirectory) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    // With an empty plugin directory a path built from it would be relative, so a stray capture
    // would land in the scratch directory, where the last check looks for it.
    std::filesystem::current_path(temp_);
    state().plugin_directory.clear();  // as after a start-up that could not locate the module
    command(stance_command::kCapture);
    // Restored before the checks, because the working directory belongs to the whole process and
    // later tests would inherit it.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(host().count(4,
                           "Rakoda command refused; prepared values retained: Plugin directory "
                           "unavailable"),
              1u);
    EXPECT_FALSE(std::filesystem::exists(temp_ / "diagnostics"));
}

}  // namespace
}  // namespace rakoda
