// The glide between presets in the game, the automatic mode and the pause while writes fail.

#include <gtest/gtest.h>

#include <cmath>

#include "sim/game/native_hashes.h"
#include "sim/game/sim_memory.h"
#include "support/allocation_counter.h"
#include "support/loftra_fixture.h"

namespace rakoda {
namespace {

using test::LoftraFixture;

class LoftraMotionInGame : public LoftraFixture {
  protected:
    // Slot 1 low (-60 front, -40 rear), slot 2 high (+30 both), standing on slot 2.
    void low_and_high() {
        // The steps are 5 mm each: 12 give -60 at the front, 8 give -40 at the rear.
        save_preset(1, 12, 8);
        // Steps count from the present height, so without the resets six steps up from -60 would
        // end at -30 instead of +30.
        command(*stance_command_id("front_height_reset"));
        command(*stance_command_id("rear_height_reset"));
        command(*stance_command_id("front_height_up"), 6);
        command(*stance_command_id("rear_height_up"), 6);
        air("air_save_2");
        // The car now stands 30 mm up, so taking 0.030 m off gives the offset at height 0, from
        // which the tests work out the offset for each preset.
        bind_height_front = front_height_offset() - 0.030f;
        bind_height_rear = rear_height_offset() - 0.030f;
        host().clear_log();
    }
    // From slot 2 towards slot 1 for `tenths` ticks of 0.1 s.
    void glide_down(int tenths) {
        // Builds the presets itself, so a test calls this instead of low_and_high(). At the
        // default 2000 ms, 5 tenths are a quarter of the glide and 10 are half.
        low_and_high();
        air("air_apply_1");
        ticks(tenths, 0.1);
    }
    // Height offsets in metres with both settings at 0, valid once low_and_high() has run.
    float bind_height_front = 0.0f;
    float bind_height_rear = 0.0f;
};

TEST_F(LoftraMotionInGame, APresetGlidesFrontFirstAndArrivesOnce) {
    low_and_high();
    air("air_order_front");
    air("air_apply_1");
    EXPECT_TRUE(loftra().motion.running);
    ticks(10, 0.1);  // the first half: the front only
    EXPECT_NEAR(front_height_offset(), bind_height_front - 0.060f, 1e-5);
    // The rear waits at +30 until the front has finished its half of the 2 s.
    EXPECT_NEAR(rear_height_offset(), bind_height_rear + 0.030f, 1e-5);
    ticks(5, 0.1);
    const float rear_midway = rear_height_offset();
    // At 1.5 s the rear is inside its own half; the 1 mm margins prove it has left +30 and not yet
    // reached -40.
    EXPECT_LT(rear_midway, bind_height_rear + 0.030f - 0.001f);
    EXPECT_GT(rear_midway, bind_height_rear - 0.040f + 0.001f);
    EXPECT_EQ(state().status_text, "Moving to Loftra preset 1.");
    ticks(5, 0.1);
    EXPECT_FALSE(loftra().motion.running);
    EXPECT_EQ(state().status_text, "Loftra preset reached.");
    EXPECT_NEAR(rear_height_offset(), bind_height_rear - 0.040f, 1e-5);
    // A second report would overwrite this text during the 60 ticks that follow.
    state().status_text = "something else";
    ticks(60, 0.016);
    EXPECT_EQ(state().status_text, "something else");  // arrival is reported once
}

TEST_F(LoftraMotionInGame, ThePresetAlreadyStoodOnStartsNothingAndTellsTheGameNothing) {
    low_and_high();
    const std::size_t changed = host().native_calls(vornsim::native_hash::kVehicleChanged);
    air("air_apply_2");
    // The values match where the car stands, so there is nothing to glide over, and the status
    // keeps the starting message because no arrival is reported.
    EXPECT_FALSE(loftra().motion.running);
    EXPECT_EQ(state().status_text, "Moving to Loftra preset 2.");
    ticks(10, 0.1);
    EXPECT_EQ(state().status_text, "Moving to Loftra preset 2.");
    EXPECT_EQ(host().native_calls(vornsim::native_hash::kVehicleChanged), changed);
    air("air_apply_1");  // a glide starts: the game hears of it once
    EXPECT_EQ(host().native_calls(vornsim::native_hash::kVehicleChanged), changed + 1);
}

TEST_F(LoftraMotionInGame, AtRestTheVehicleFollowsItsNativeReference) {
    low_and_high();
    const float before = front_height_offset();
    // The game moves its own reference by 5 mm: the held height keeps its place relative to it.
    vornsim::poke<float>(game().objects(car_).suspensions[0] + 0x4C, 0.010f);
    host().tick(0.016);
    EXPECT_NEAR(front_height_offset(), before + 0.005f, 1e-5);
}

TEST_F(LoftraMotionInGame, AtRestAWheelTheGameMovedIsPutBackAtTheNextTickWithoutAllocating) {
    low_and_high();
    command(*stance_command_id("front_width_up"), 4);
    const float x = game().report(car_).wheels[1].x_m;
    host().tick(0.016);
    // Counted only after one full tick, so that work left over from the command is not charged to
    // the resting ticks.
    const std::size_t allocations = test::allocation_count();
    ticks(20, 0.016);  // light ticks, held at rest: reads only
    EXPECT_EQ(test::allocation_count(), allocations);
    // The entry in use is chosen by the index at 0x1010 among entries 0x90 bytes apart from 0xC60:
    // index 1 gives 0xCF0. The write must follow that index to hit the wheel's current x.
    vornsim::poke<float>(
        game().objects(car_).wheels[1] + 0xC60 +
            0x90 * vornsim::peek<std::uint32_t>(game().objects(car_).wheels[1] + 0x1010),
        x - 0.010f);
    host().tick(0.016);
    EXPECT_NEAR(game().report(car_).wheels[1].x_m, x, 1e-6);
}

TEST_F(LoftraMotionInGame, ALongGlideWhoseLastStepsMoveNothingStillArrives) {
    low_and_high();
    command(*stance_command_id("front_height_up"));  // 35: one step from slot 2
    loftra_settings().duration_ms = 10000;
    air("air_apply_2");
    ASSERT_TRUE(loftra().motion.running);
    // 601 ticks of 1/60 s make about 10.02 s, one tick past the 10 s duration, so rounding in the
    // sum cannot leave the glide short. Over only 5 mm, arrival has to follow the time and not
    // depend on a visible movement.
    ticks(601, 1.0 / 60.0);
    EXPECT_FALSE(loftra().motion.running);
    EXPECT_EQ(state().status_text, "Loftra preset reached.");
}

// Every axle value at its lower bound in slot 1 and at its upper bound in slot 2: a glide lands
// on the bound itself at any frame rate and move time, and says so.
TEST_F(LoftraMotionInGame, AGlideToPresetsOnTheBoundsLandsAtEveryFrameRateAndMoveTime) {
    const char* const kDown[] = {"front_height_down", "front_camber_down", "front_width_down",
                                 "rear_height_down",  "rear_camber_down",  "rear_width_down"};
    const char* const kUp[] = {"front_height_up", "front_camber_up", "front_width_up",
                               "rear_height_up",  "rear_camber_up",  "rear_width_up"};
    const int kSteps[] = {40, 150, 40, 40, 150, 40};  // from 0 to the bound
    for (int slot : {1, 2}) {
        command(*stance_command_id("reset"));
        for (std::size_t k = 0; k < 6; ++k)
            command(*stance_command_id(slot == 1 ? kDown[k] : kUp[k]), kSteps[k]);
        ASSERT_TRUE(state().geometry_applied) << slot;
        air("air_save_" + std::to_string(slot));
        ASSERT_EQ(state().status_text, "Loftra preset " + std::to_string(slot) + " saved.");
    }
    const StanceWorkingValues lowest{{-200, -150, -200, -200, -150, -200}};
    ASSERT_EQ(loftra_settings().presets[0].values, lowest);

    const std::vector<double> kIrregular = {0.011, 0.043, 1.0 / 144.0, 0.029, 0.0167, 0.003};
    const std::vector<std::vector<double>> frame_times = {
        {1.0 / 30.0}, {1.0 / 60.0}, {1.0 / 144.0}, kIrregular};
    for (const std::vector<double>& dts : frame_times)
        for (std::int32_t duration_ms : {250, 2000, 3300, 10000})
            for (int slot : {1, 2}) {
                loftra_settings().duration_ms = duration_ms;
                air("air_apply_" + std::to_string(slot));
                ASSERT_TRUE(loftra().motion.running);
                double time = 0.0;  // of the ticks before this one
                std::size_t tick = 0;
                while (loftra().motion.running && time < duration_ms / 1000.0) {
                    const double dt = dts[tick++ % dts.size()];
                    host().tick(dt);
                    time += dt;
                }
                const std::string where = "dt " + std::to_string(dts[0]) + ", " +
                                          std::to_string(duration_ms) + " ms, slot " +
                                          std::to_string(slot);
                EXPECT_FALSE(loftra().motion.running) << where;
                EXPECT_EQ(state().status_text, "Loftra preset reached.") << where;
                EXPECT_TRUE(state().geometry_applied) << where;
                EXPECT_EQ(loftra().motion.current,
                          loftra_settings().presets[static_cast<std::size_t>(slot - 1)].values)
                    << where;
            }

    // The preset's key pressed again during its glide: the new glide starts from values between
    // whole millimetres and tenths, whose sum with the way left can round past the bound.
    for (int frames : {1, 2, 4, 8, 24}) {
        loftra_settings().duration_ms = 2000;
        air("air_apply_2");
        ticks(130, 1.0 / 60.0);
        air("air_apply_1");
        ticks(frames, 1.0 / 60.0);
        air("air_apply_1");
        ticks(130, 1.0 / 60.0);
        EXPECT_EQ(state().status_text, "Loftra preset reached.") << frames << " frames";
        EXPECT_EQ(loftra().motion.current, lowest) << frames << " frames";
    }
}

TEST_F(LoftraMotionInGame, ARefusedWritePausesTheGlideWhereItIsAndLogsOnce) {
    glide_down(5);
    const StanceWorkingValues reached = loftra().motion.current;
    const float height = front_height_offset();
    game().set_lowered_suspension(car_, true);
    ticks(10, 0.016);  // light ticks only: the heavy tick would report its own refusal
    EXPECT_EQ(state().status_text,
              "Loftra paused: Native lowered-suspension mode active; Rakoda yields");
    // Ten refused ticks give one line, so a pause is logged at its start and not per tick.
    ASSERT_EQ(host().log().size(), 1u);
    EXPECT_EQ(host().log()[0].level, 3);
    EXPECT_EQ(host().log()[0].text, state().status_text);
    EXPECT_EQ(loftra().motion.current, reached);
    EXPECT_EQ(front_height_offset(), height);

    game().set_lowered_suspension(car_, false);
    host().tick(0.05);
    EXPECT_TRUE(loftra().motion.running);
    // 0.5 s before the pause plus this tick of 0.05 s; the 0.16 s of refused ticks do not count.
    EXPECT_NEAR(loftra().motion.elapsed, 0.55, 1e-9);  // resumed from the same point
    EXPECT_LT(front_height_offset(), height);
}

TEST_F(LoftraMotionInGame, WheelsRebuiltMidGlideAreRecoveredAndWrittenInTheSameTick) {
    glide_down(2);
    const float height = front_height_offset();
    game().rebuild_wheels(car_);
    host().tick(0.1);  // a light tick: only the Loftra step can recover the binding
    EXPECT_EQ(state().status_text, "Moving to Loftra preset 1.");
    // 0.2 s plus the whole 0.1 s tick: the recovery costs the glide no step.
    EXPECT_NEAR(loftra().motion.elapsed, 0.3, 1e-9);
    EXPECT_LT(front_height_offset(), height - 0.001f);
}

TEST_F(LoftraMotionInGame, NoGlideStepRunsWhileTheGameAsksToStandDown) {
    glide_down(2);
    const double elapsed = loftra().motion.elapsed;
    const float height = front_height_offset();
    game().set_stand_down(true);
    ticks(10, 0.016);  // light ticks: the heavy tick stands down on its own
    EXPECT_EQ(loftra().motion.elapsed, elapsed);
    EXPECT_EQ(front_height_offset(), height);
}

TEST_F(LoftraMotionInGame, AManualChangeEndsTheGlideWhereItIsAndHoldsTheAutomaticMode) {
    glide_down(10);
    const double reached = loftra().motion.current[kFrontHeight];
    // A width command, yet it must also freeze the heights that were gliding.
    command(*stance_command_id("rear_width_up"));
    EXPECT_FALSE(loftra().motion.running);
    // During a glide the settings already hold the destination, -60 here; the stop replaces it
    // with the reached height in whole millimetres, about -15 at halfway.
    EXPECT_EQ(state().settings.front_height_mm, static_cast<int>(std::round(reached)));
    EXPECT_EQ(loftra().target_slot, -1);
    EXPECT_TRUE(loftra().auto_mode.hold);
}

TEST_F(LoftraMotionInGame, AManualChangeInAutomaticModeSurvivesTheFirstDecision) {
    low_and_high();
    air("air_auto");
    ASSERT_EQ(loftra().auto_mode.mode, auto_mode::kUnknown);
    // Without this, the hold seen to work below could come from switching the mode on rather than
    // from the manual change.
    ASSERT_FALSE(loftra().auto_mode.hold);
    command(*stance_command_id("front_height_up"));  // 35, off the moving preset (slot 2)
    const float height = front_height_offset();
    game().set_speed(car_, 10.0f / 3.6f);
    // 2.5 s would be enough for a whole glide, so an unchanged height proves that none was
    // started.
    ticks(25, 0.1);
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kMoving);  // recorded only
    EXPECT_EQ(loftra().target_slot, -1);
    EXPECT_EQ(front_height_offset(), height);
}

TEST_F(LoftraMotionInGame, TheStatusCommandDoesNotStopAGlide) {
    low_and_high();
    air("air_apply_1");
    command(*stance_command_id("status"));
    EXPECT_TRUE(loftra().motion.running);
}

TEST_F(LoftraMotionInGame, AutomaticModeParksWhenTheEngineStopsAndRisesWhenDriven) {
    low_and_high();
    air("air_parked");  // Parked preset: slot 1 (low)
    air("air_auto");
    ASSERT_TRUE(loftra_settings().automatic);
    game().set_in_use(car_, true);
    game().set_speed(car_, 0.0f);
    ticks(40, 0.1);  // standing still: stopped preset (slot 1) after 2 s
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kStopped);
    EXPECT_EQ(loftra().target_slot, 0);

    game().set_speed(car_, 20.0f / 3.6f);
    // One short tick is enough: driving off and parking act at once, while standing still has to
    // last 2 s before it counts.
    host().tick(0.016);
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kMoving);
    EXPECT_EQ(loftra().target_slot, 1);
    ticks(25, 0.1);
    EXPECT_NEAR(front_height_offset(), bind_height_front + 0.030f, 1e-5);
    EXPECT_EQ(loftra().last_speed, 20.0f / 3.6f);

    game().set_speed(car_, 0.0f);
    game().set_in_use(car_, false);
    host().tick(0.016);
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kParked);
    ticks(25, 0.1);
    EXPECT_NEAR(front_height_offset(), bind_height_front - 0.060f, 1e-5);
}

TEST_F(LoftraMotionInGame, WithoutAParkedPresetTheInUseQuestionIsNeverAsked) {
    low_and_high();
    air("air_auto");
    game().set_in_use(car_, false);  // would park, if anyone asked
    game().set_speed(car_, 20.0f / 3.6f);
    ticks(5, 0.1);
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kMoving);
    EXPECT_EQ(host().native_calls(vornsim::native_hash::kVehicleInUse), 0u);
    // Speed was asked for, which proves that the automatic mode did run while it left the other
    // question out.
    EXPECT_GT(host().native_calls(vornsim::native_hash::kVehicleSpeed), 0u);
    // Choosing a parked slot also makes the mode start afresh, so the next decision may park the
    // car although it is moving at 20 km/h.
    air("air_parked");
    ticks(2, 0.1);
    EXPECT_GT(host().native_calls(vornsim::native_hash::kVehicleInUse), 0u);
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kParked);
}

TEST_F(LoftraMotionInGame, BadSpeedReadingsSkipTheDecisionAndKeepTheLastValidSpeed) {
    low_and_high();
    air("air_auto");
    game().set_in_use(car_, true);
    const float crawl = 1.0f / 3.6f;  // between the thresholds: no decision
    game().set_speed(car_, crawl);
    host().tick(0.1);
    // Each reading lasts 3 s, longer than the 2 s of standing still, so a bad value taken for 0
    // would show up as the stopped mode.
    for (float bad : {-1.0f, NAN, INFINITY}) {
        game().set_speed(car_, bad);
        ticks(30, 0.1);
        EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kUnknown) << bad;
        EXPECT_EQ(loftra().last_speed, crawl) << bad;
    }
}

TEST_F(LoftraMotionInGame, TheAutomaticModeWaitsWhileTheGeometryIsNotApplied) {
    low_and_high();
    air("air_auto");
    game().set_lowered_suspension(car_, true);
    heavy_tick();
    ASSERT_FALSE(state().geometry_applied);
    game().set_speed(car_, 20.0f / 3.6f);
    ticks(5, 0.1);
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kUnknown);
    game().set_lowered_suspension(car_, false);
    heavy_tick();
    host().tick(0.016);
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kMoving);
}

TEST_F(LoftraMotionInGame, AWheelSizeTheFullApplicationRefusedStaysUnappliedBetweenHeavyTicks) {
    low_and_high();  // holding the native reference: every tick holds the car at its settings
    game().set_collision_quirk(vornsim::CollisionQuirk::clone_ignored);
    command(*stance_command_id("front_diameter_up"));
    ASSERT_EQ(state().status_text,
              "Change could not be applied. Your prepared values are retained.");
    // These ticks hold the heights and widths, and success there must not mark the refused wheel
    // size as applied.
    ticks(10, 0.016);
    EXPECT_FALSE(state().geometry_applied);
    // Heavy ticks try the whole geometry again and are refused again, without a new line for the
    // same reason.
    heavy_tick();
    heavy_tick();
    EXPECT_FALSE(state().geometry_applied);
    ASSERT_EQ(host().log().size(), 1u);  // the command's refusal, not one line a heavy tick
    EXPECT_EQ(host().log()[0].text,
              "Rakoda command refused; prepared values retained: Geometry "
              "adjustment refused: Shared wheel collision clone refused");

    game().set_collision_quirk(vornsim::CollisionQuirk::none);
    // The retry needs no new command: the prepared diameter goes on as soon as the clone succeeds.
    heavy_tick();
    EXPECT_TRUE(state().geometry_applied);
    EXPECT_TRUE(game().wheel_sizes(car_).wheels[0].cylinder_owned);
}

// Held at rest the step does not verify, yet it sees the lowered mode at once.
TEST_F(LoftraMotionInGame, AHeldCarLoweredBetweenHeavyTicksPausesAndTheAutomaticModeWaits) {
    low_and_high();
    air("air_auto");
    const StanceSettings settings = state().settings;
    const std::int32_t target = loftra().target_slot;
    game().set_lowered_suspension(car_, true);
    game().set_speed(car_, 20.0f / 3.6f);  // would choose moving at once
    host().tick(0.016);
    const std::string paused =
        "Loftra paused: Native lowered-suspension mode active; Rakoda yields";
    EXPECT_EQ(state().status_text, paused);
    EXPECT_FALSE(state().geometry_applied);
    ticks(20, 0.016);  // still before the next heavy tick
    // 21 ticks of 16 ms add 0.336 s, below the 0.5 s that brings a heavy tick; if one had run, the
    // results below would prove nothing about the light ticks.
    ASSERT_LT(state().heavy_accumulator, 0.5);
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kUnknown);
    EXPECT_EQ(loftra().target_slot, target);
    EXPECT_FALSE(loftra().motion.running);
    EXPECT_EQ(state().settings, settings);
    ASSERT_EQ(host().log().size(), 1u);
    EXPECT_EQ(host().log()[0].level, 3);
    EXPECT_EQ(host().log()[0].text, paused);

    game().set_lowered_suspension(car_, false);
    heavy_tick();
    host().tick(0.016);
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kMoving);

    // A flag that cannot be read is no proof: the verified write decides, and refuses.
    state().status_text.clear();
    game().short_read_at(game().objects(car_).wheel_set + 0x10);  // its flags
    host().tick(0.016);
    // The car is no longer lowered and the status was cleared, so the message comes from this
    // tick's unreadable flags alone.
    EXPECT_EQ(state().status_text, paused);
    EXPECT_FALSE(state().geometry_applied);
}

// With no preset stored Loftra holds nothing: the full application yields and says why.
TEST_F(LoftraMotionInGame, WithoutAPresetTheLoweredModeIsTheFullApplicationsToReport) {
    host().clear_log();
    game().set_lowered_suspension(car_, true);
    ticks(40, 0.016);  // a heavy tick included
    EXPECT_EQ(host().count(3, "Geometry adjustment refused: Native lowered-suspension mode "
                              "active; Rakoda yields"),
              1u);
    EXPECT_EQ(host().count(3, "Loftra paused: Native lowered-suspension mode active; Rakoda yields"),
              0u);
}

TEST_F(LoftraMotionInGame, AfterAnAppliedPresetTheFirstAutomaticDecisionIsOnlyRecorded) {
    low_and_high();
    air("air_auto");
    game().set_in_use(car_, true);
    air("air_apply_1");
    game().set_speed(car_, 20.0f / 3.6f);  // moving would choose slot 2
    // The hold set by applying slot 1 uses up this first decision: the mode becomes moving, but
    // the glide goes on to the low preset.
    ticks(25, 0.1);
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kMoving);
    EXPECT_EQ(loftra().target_slot, 0);
    EXPECT_NEAR(front_height_offset(), bind_height_front - 0.060f, 1e-5);
    game().set_speed(car_, 0.0f);
    // 2.1 s, just past the 2 s of standing still; by this second decision the hold is gone.
    ticks(21, 0.1);
    EXPECT_EQ(loftra().auto_mode.mode, auto_mode::kStopped);
    EXPECT_FALSE(loftra().auto_mode.hold);
}

TEST_F(LoftraMotionInGame, AParkedVehicleKeepsGlidingWithoutTouchingTheStatus) {
    low_and_high();
    air("air_apply_1");
    game().leave_vehicle();
    heavy_tick();
    ASSERT_EQ(state().parked_vehicles.size(), 1u);
    // A reference into the vector, so it may be used only until the vehicle is entered again and
    // the record is removed.
    const ParkedVehicle& record = state().parked_vehicles[0];
    EXPECT_TRUE(record.loftra.motion.running);
    state().status_text = "on foot";
    ticks(10, 0.1);  // heavy ticks included: every tick on foot moves the glide on
    // Ten ticks add 1.0 s; the other 0.1 s had passed by the end of the heavy tick that parked the
    // car.
    EXPECT_NEAR(record.loftra.motion.elapsed, 1.1, 1e-9);
    ticks(15, 0.1);
    EXPECT_FALSE(record.loftra.motion.running);
    EXPECT_NEAR(front_height_offset(), bind_height_front - 0.060f, 1e-5);
    EXPECT_EQ(state().status_text, "on foot");
    game().set_lowered_suspension(car_, true);  // held at rest, it yields without a word
    host().tick(0.016);
    EXPECT_FALSE(record.applied);
    EXPECT_EQ(state().status_text, "on foot");
    game().set_lowered_suspension(car_, false);
    EXPECT_EQ(state().loftra.settings.duration_ms, 2000);  // the defaults without a vehicle
    EXPECT_FALSE(state().loftra.settings.any_stored());

    game().enter_vehicle(car_);
    heavy_tick();
    EXPECT_TRUE(state().parked_vehicles.empty());
    EXPECT_TRUE(loftra_settings().presets[1].stored);
    // The target slot survives the time on foot as well, so the return does not start from
    // defaults.
    EXPECT_EQ(loftra().target_slot, 0);
}

}  // namespace
}  // namespace rakoda
