// Vehicles the player has left keep their stance while the game keeps them.

#include <algorithm>

#include <gtest/gtest.h>

#include "sim/game/native_hashes.h"
#include "stance/stance_command_ids.h"
#include "store/profile_directory.h"
#include "store/vehicle_key.h"
#include "support/scratch_directory.h"
#include "support/world_fixture.h"

namespace rakoda {
namespace {

using test::WorldFixture;

class ParkedVehicles : public WorldFixture {
  protected:
    std::vector<ParkedVehicle>& parked() { return state().parked_vehicles; }
    void save_profile_for(const vornsim::VehicleDesign& design, const StanceSettings& s) {
        save_profile(*state().profile_directory, {design.model, design.plate}, s);
    }
};

TEST_F(ParkedVehicles, ALeftVehicleKeepsItsStanceAndComesBackWhole) {
    const VehicleRef car = enter({0xff, "AB 12", 4});
    command(*stance_command_id("front_width_up"), 4);
    const std::string tuned = to_text(game().report(car));

    game().leave_vehicle();
    heavy_tick();
    ASSERT_EQ(parked().size(), 1u);
    EXPECT_EQ(parked()[0].settings.front_track_width_mm, 20);
    EXPECT_TRUE(parked()[0].applied);

    // The game puts the wheels back; the next heavy tick corrects them.
    game().rebuild_wheels(car);
    heavy_tick();
    EXPECT_EQ(to_text(game().report(car)), tuned);

    game().enter_vehicle(car);
    heavy_tick();
    EXPECT_TRUE(parked().empty());
    EXPECT_EQ(state().settings.front_track_width_mm, 20);
    EXPECT_EQ(to_text(game().report(car)), tuned);  // not applied a second time on top
}

TEST_F(ParkedVehicles, RecordsLeaveSilentlyWhenTheVehicleIsGoneOrReplaced) {
    const VehicleRef a = enter({0xff, "AB 12", 4});
    game().leave_vehicle();
    const VehicleRef b = enter({0xfe, "CD 34", 4});
    game().leave_vehicle();
    heavy_tick();
    ASSERT_EQ(parked().size(), 2u);
    host().clear_log();

    game().delete_vehicle(a);
    game().reuse_reference(b, {0xfe, "EF 56", 4});  // another vehicle under b's reference
    heavy_tick();
    EXPECT_TRUE(parked().empty());
    EXPECT_TRUE(host().log().empty());
}

// The game pools its vehicle objects: a three-wheeler may take a parked car's reference, place,
// model and plate. The game says it exists, so its record stays; it cannot be held, so nothing
// is written to it.
TEST_F(ParkedVehicles, AThreeWheelerInAParkedCarsPlaceKeepsTheRecordAndGetsNothingWritten) {
    const VehicleRef car = enter({0xff, "AB 12", 4});
    command(*stance_command_id("front_width_up"), 4);
    command(*stance_command_id("rear_height_down"), 2);
    game().leave_vehicle();
    heavy_tick();
    ASSERT_EQ(parked().size(), 1u);
    const std::uint64_t place = parked()[0].capture.vehicle;

    game().reuse_reference(car, {0xff, "AB 12", 3}, true);
    ASSERT_EQ(game().objects(car).vehicle, place);
    const vornsim::VehicleReport built = game().report(car);
    for (int i = 0; i < 3; ++i) heavy_tick();
    ASSERT_EQ(parked().size(), 1u);
    EXPECT_EQ(parked()[0].capture.wheel_count, 3u);
    EXPECT_FALSE(parked()[0].applied);
    const vornsim::VehicleReport now = game().report(car);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(now.wheels[k].x_m, built.wheels[k].x_m) << k;
        EXPECT_EQ(now.wheels[k].height_offset_m, built.wheels[k].height_offset_m) << k;
        EXPECT_EQ(now.wheels[k].basis, built.wheels[k].basis) << k;
    }
}

// The game rebuilds a parked car in its own place: only the vehicle object keeps its address
// (whatever pages the system hands out again), so the binding is recovered and the stance
// comes back with the recovery's message.
TEST_F(ParkedVehicles, ACarRebuiltInItsPlaceIsRecoveredWithItsMessage) {
    const VehicleRef car = enter({0xff, "AB 12", 4});
    command(*stance_command_id("front_width_up"), 4);
    command(*stance_command_id("rear_height_down"), 2);
    const std::string tuned = to_text(game().report(car));
    game().leave_vehicle();
    heavy_tick();
    ASSERT_EQ(parked().size(), 1u);
    const vornsim::VehicleObjects before = game().objects(car);
    host().clear_log();

    game().reuse_reference(car, {0xff, "AB 12", 4}, true);
    const vornsim::VehicleObjects after = game().objects(car);
    ASSERT_EQ(after.vehicle, before.vehicle);
    std::vector<std::uint64_t> old_objects = {before.wheel_set};
    old_objects.insert(old_objects.end(), before.wheels.begin(), before.wheels.end());
    old_objects.insert(old_objects.end(), before.suspensions.begin(), before.suspensions.end());
    std::vector<std::uint64_t> new_objects = {after.wheel_set};
    new_objects.insert(new_objects.end(), after.wheels.begin(), after.wheels.end());
    new_objects.insert(new_objects.end(), after.suspensions.begin(), after.suspensions.end());
    for (std::uint64_t o : new_objects)
        EXPECT_EQ(std::count(old_objects.begin(), old_objects.end(), o), 0) << std::hex << o;

    heavy_tick();
    EXPECT_EQ(host().count(2, "Rakoda parked geometry recovered for plate AB 12"), 1u);
    ASSERT_EQ(parked().size(), 1u);
    EXPECT_TRUE(parked()[0].applied);
    EXPECT_EQ(to_text(game().report(car)), tuned);
}

TEST_F(ParkedVehicles, AnUnavailableVehicleIsReportedOncePerEpisode) {
    const VehicleRef car = enter({0xff, "AB 12", 4});
    command(*stance_command_id("rear_height_up"));
    game().leave_vehicle();
    heavy_tick();
    host().clear_log();

    game().set_lowered_suspension(car, true);
    for (int i = 0; i < 3; ++i) heavy_tick();
    ASSERT_EQ(host().log().size(), 1u);
    EXPECT_EQ(host().log()[0].level, 3);
    EXPECT_EQ(host().log()[0].text.rfind("Rakoda parked plate AB 12 temporarily unavailable: ", 0),
              0u);

    game().set_lowered_suspension(car, false);
    heavy_tick();
    EXPECT_TRUE(parked()[0].applied);
    game().set_lowered_suspension(car, true);
    heavy_tick();
    EXPECT_EQ(host().log().size(), 2u);  // a new episode is reported again
}

TEST_F(ParkedVehicles, OnlyAReportedVehicleWithAProfileIsAdopted) {
    const vornsim::VehicleDesign with{0xff, "AB 12", 4}, without{0xfe, "CD 34", 4};
    StanceSettings s;
    s.rear_track_width_mm = 40;
    save_profile_for(with, s);

    const VehicleRef plain = game().create_vehicle(without);
    game().enter_vehicle(plain);  // the game now reports it as the player's last vehicle
    game().leave_vehicle();
    heavy_tick();
    EXPECT_TRUE(parked().empty());

    const VehicleRef tuned = game().create_vehicle(with);
    game().enter_vehicle(tuned);
    game().leave_vehicle();
    heavy_tick();
    heavy_tick();
    ASSERT_EQ(parked().size(), 1u);  // adopted once, not again on the next tick
    EXPECT_EQ(parked()[0].settings, s);
    EXPECT_TRUE(parked()[0].applied);

    game().enter_vehicle(tuned);
    heavy_tick();
    EXPECT_TRUE(parked().empty());
    EXPECT_EQ(state().settings, s);
    heavy_tick();
    EXPECT_TRUE(parked().empty());  // the tracked vehicle is not adopted
}

TEST_F(ParkedVehicles, EnteringACarWithAProfileTellsTheGameOnce) {
    std::vector<VehicleRef> told;
    host().on_native(vornsim::native_hash::kVehicleChanged,
                     [&told](vornsim::abi::NativeCallFrame& f) {
                         told.push_back({f.arguments[0], f.arguments[1]});
                         f.result_count = 0;
                         return 0;
                     });
    const vornsim::VehicleDesign design{0xff, "AB 12", 4};
    StanceSettings s;
    s.front_height_mm = -30;
    save_profile_for(design, s);
    // Its stance is first applied by the parked list (the game reports the car as the player's
    // last vehicle), then tracking takes the record over.
    const VehicleRef car = game().create_vehicle(design);
    game().enter_vehicle(car);
    for (int i = 0; i < 3; ++i) heavy_tick();
    ASSERT_TRUE(state().geometry_applied);
    EXPECT_EQ(state().settings, s);
    EXPECT_EQ(told, std::vector<VehicleRef>{car});
}

TEST_F(ParkedVehicles, ACarLeftWhileItsProfileReadIsPendingIsWrittenOnlyOnceItReads) {
    const vornsim::VehicleDesign design{0xff, "AB 12", 4};
    std::filesystem::create_directories(profiles());
    const std::filesystem::path file =
        profiles() / profile_file_name(VehicleKey{design.model, design.plate});
    test::write_file(file, "schema=4\nmodel=00000000000000ff\n");
    const VehicleRef car = game().create_vehicle(design);
    game().enter_vehicle(car);
    heavy_tick();
    game().leave_vehicle();
    const std::vector<std::uint8_t> untouched = game().memory();
    for (int i = 0; i < 3; ++i) heavy_tick();
    ASSERT_EQ(parked().size(), 1u);
    EXPECT_FALSE(parked()[0].profile_read);
    EXPECT_FALSE(parked()[0].applied);
    EXPECT_TRUE(game().memory() == untouched) << "written before the profile was read";

    StanceSettings s;
    s.front_height_mm = -30;
    save_profile_for(design, s);
    heavy_tick();
    EXPECT_TRUE(parked()[0].profile_read);
    EXPECT_EQ(parked()[0].settings, s);
    EXPECT_TRUE(parked()[0].applied);
}

// The successful apply of each heavy tick used to clear the flag that kept this to one line.
TEST_F(ParkedVehicles, ADamagedLoftraFileIsReportedOnceWhileTheStanceStaysApplied) {
    const vornsim::VehicleDesign design{0xff, "AB 12", 4};
    StanceSettings s;
    s.front_height_mm = -30;
    save_profile_for(design, s);
    const VehicleKey key{design.model, design.plate};
    const std::filesystem::path file = airlift() / "vehicles" / profile_file_name(key);
    std::filesystem::create_directories(file.parent_path());
    test::write_file(file, "schema=1");  // cut short: no final line feed

    const VehicleRef car = game().create_vehicle(design);
    game().enter_vehicle(car);  // reported as the player's last vehicle, adopted on foot
    game().leave_vehicle();
    for (int i = 0; i < 6; ++i) heavy_tick();
    ASSERT_EQ(parked().size(), 1u);
    EXPECT_TRUE(parked()[0].applied);
    EXPECT_FALSE(parked()[0].loftra.loaded);
    EXPECT_EQ(host().count(3, "Truncated Loftra settings"), 1u);
    EXPECT_EQ(test::read_file(file), "schema=1");

    std::filesystem::remove(file);
    heavy_tick();
    EXPECT_TRUE(parked()[0].loftra.loaded);
    EXPECT_EQ(host().count(3, "Truncated Loftra settings"), 1u);
}

}  // namespace
}  // namespace rakoda
