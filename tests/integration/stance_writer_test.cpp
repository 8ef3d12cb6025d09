/*
 * Applies stance settings to cars of the simulated game and compares the resulting wheels, vehicle
 * bytes and game routine calls with what was recorded at bind time. A car is captured and bound
 * first, then goes through a full application, a continuous one towards a target, or one with
 * Loftra heights added. The binding carries the built values and the last written ones from one
 * application to the next, so settings are repeated or replaced on one binding to show that
 * changes do not add up. The writer works in two phases: a refusal in the first leaves the car
 * untouched, while a read failing in the second leaves the earlier wheels written.
 */
#include "geometry/stance_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "sim/game/sim_image.h"
#include "support/design_geometry.h"
#include "support/sim_world.h"

namespace rakoda {
namespace {

using test::SimWorld;
using vornsim::peek;
using vornsim::poke;
namespace wf = vornsim::wheel_field;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class StanceWriter : public SimWorld {
  protected:
    // The base set-up has to run first, since binding and reporting both use its game. The report
    // is taken before any stance is applied, so it holds the wheels as the game built them.
    void SetUp() override {
        SimWorld::SetUp();
        ref = bind_new_vehicle(binding);
        bind_report = game->report(ref);
    }

    // Returns the masked bit itself, so the result is 0x08 or 0, and the tests compare with those
    // values rather than with true.
    std::uint8_t rig_refresh(std::size_t wheel) const {
        return peek<std::uint8_t>(game->objects(ref).wheels[wheel] + wf::kRigRefresh) & 0x08;
    }
    // Calls of the two suspension routines.
    std::size_t suspension_calls() const {
        // The two counts are added, so a sum of zero proves that neither routine ran, and an
        // unchanged sum that neither ran again.
        return game->routine_calls(vornsim::game_rva::kSetSuspensionOffset) +
               game->routine_calls(vornsim::game_rva::kApplySuspensionHeight);
    }

    // Updated by each application: last_basis and last_height_offset record what was written last,
    // beside the built values such as bind_basis. A test that applies twice must reuse the same
    // binding.
    StanceBinding binding;
    VehicleRef ref;
    vornsim::VehicleReport bind_report;
    std::string message;
};

// Stock settings ask for no change, so neither the full nor the continuous path may store
// anything, not even the values already there. The call count adds what a byte comparison alone
// would miss: a routine that ran and wrote the same bytes.
TEST_F(StanceWriter, AllZeroOnAFreshBindingStoresNothing) {
    const std::vector<std::uint8_t> before = vehicle_bytes(ref);
    ASSERT_TRUE(apply_stance(binding, StanceSettings{}, message)) << message;
    EXPECT_EQ(vehicle_bytes(ref), before);
    ASSERT_TRUE(apply_stance_continuous(binding, StanceSettings{}, std::nullopt, message));
    EXPECT_EQ(vehicle_bytes(ref), before);
    EXPECT_EQ(suspension_calls(), 0u);
}

// Settings are in tenths of a degree, and the two wheels of an axle turn in opposite directions.
// Front 10 is 1.0 degree, giving -1.0 on wheel 0 and 1.0 on wheel 1; rear -25 flips the signs,
// giving 2.5 on wheel 2 and -2.5 on wheel 3.
TEST_F(StanceWriter, CamberTurnsEachSideOutwardByItsSign) {
    StanceSettings settings;
    settings.front_camber_tenths = 10;
    settings.rear_camber_tenths = -25;
    ASSERT_TRUE(apply_stance(binding, settings, message)) << message;
    const vornsim::VehicleReport report = game->report(ref);
    EXPECT_NEAR(report.wheels[0].roll_deg, -1.0, 1e-4);
    EXPECT_NEAR(report.wheels[1].roll_deg, 1.0, 1e-4);
    EXPECT_NEAR(report.wheels[2].roll_deg, 2.5, 1e-4);
    EXPECT_NEAR(report.wheels[3].roll_deg, -2.5, 1e-4);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(report.wheels[i].x_m, bind_report.wheels[i].x_m);
        EXPECT_EQ(rig_refresh(i), 0x08) << i;
        // The moved pose asked for a contact refresh, which the full application made at its end.
        EXPECT_EQ(binding.wheels[i].dimensions.refresh_pending, 0) << i;
    }
    // Four wheels turned, yet the contact routine runs once for the whole application, not once
    // per wheel.
    EXPECT_EQ(game->routine_calls(vornsim::game_rva::kRefreshWheelContact), 1u);
    ASSERT_TRUE(apply_stance(binding, StanceSettings{}, message)) << message;
    // Zero camber has to bring back the built basis exactly, hence the plain equality; only the
    // angle, which the report derives from it, gets a tolerance.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(binding.wheels[i].last_basis, binding.wheels[i].bind_basis);
    EXPECT_NEAR(game->report(ref).wheels[0].roll_deg, 0.0, 1e-6);
}

// The setting is the total for the axle: 100 mm moves each front wheel 0.05 m outward, towards
// minus X on wheel 0 and plus X on wheel 1. The second round repeats it on the same binding; a
// shift added to the current position instead of the built one would then show 0.1 m.
TEST_F(StanceWriter, TrackWidthIsSharedHalfPerSideAndNotAppliedTwice) {
    StanceSettings settings;
    settings.front_track_width_mm = 100;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(apply_stance(binding, settings, message)) << message;
        const vornsim::VehicleReport report = game->report(ref);
        EXPECT_FLOAT_EQ(report.wheels[0].x_m, bind_report.wheels[0].x_m - 0.05f) << round;
        EXPECT_FLOAT_EQ(report.wheels[1].x_m, bind_report.wheels[1].x_m + 0.05f) << round;
        EXPECT_EQ(report.wheels[2].x_m, bind_report.wheels[2].x_m) << round;
    }
    // Going back to zero is compared exactly, because the built position must return without any
    // rounding left over from the shift.
    settings.front_track_width_mm = 0;
    ASSERT_TRUE(apply_stance(binding, settings, message)) << message;
    const vornsim::VehicleReport report = game->report(ref);
    EXPECT_EQ(report.wheels[0].x_m, bind_report.wheels[0].x_m);
    EXPECT_EQ(report.wheels[1].x_m, bind_report.wheels[1].x_m);
}

// Only the rear axle changes, so each routine runs twice, once for each rear wheel. The wheels
// keep their X and their refresh bit stays clear, unlike after a camber or track change, which
// moves the pose itself.
TEST_F(StanceWriter, HeightAloneGoesThroughTheSuspensionSetter) {
    StanceSettings settings;
    settings.rear_height_mm = -45;
    ASSERT_TRUE(apply_stance(binding, settings, message)) << message;
    const vornsim::VehicleReport report = game->report(ref);
    const vornsim::VehicleObjects& o = game->objects(ref);
    EXPECT_EQ(game->routine_calls(vornsim::game_rva::kSetSuspensionOffset), 2u);
    EXPECT_EQ(game->routine_calls(vornsim::game_rva::kApplySuspensionHeight), 2u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rig_refresh(i), 0) << i;
        EXPECT_EQ(report.wheels[i].x_m, bind_report.wheels[i].x_m);
    }
    EXPECT_EQ(report.wheels[0].height_offset_m, 0.0f);
    EXPECT_FLOAT_EQ(report.wheels[2].height_offset_m, -0.045f);
    EXPECT_FLOAT_EQ(report.wheels[3].height_offset_m, -0.045f);
    EXPECT_FLOAT_EQ(binding.wheels[3].last_height_offset, -0.045f);
    // The height routine got strut base + offset + reference on the wheel's rig.
    EXPECT_FLOAT_EQ(peek<float>(o.wheels[2] + wf::kRig), (0.33f + -0.045f) + 0.02f);
    // The front rig still holds its built height, 0.33 + 0.015 = 0.345 m, against 0.33 - 0.045 +
    // 0.02 = 0.305 m at the lowered rear.
    EXPECT_FLOAT_EQ(peek<float>(o.wheels[0] + wf::kRig), 0.33f + 0.015f);
}

// The Loftra height and the target add up before the game's own reference is taken off. Front: 20
// + 10.5 = 30.5 mm, less 15 mm, stores 0.0155 m. Rear: -5 mm with no target, less 20 mm, stores
// -0.025 m. The front track of 20 mm gives 10 mm per side.
TEST_F(StanceWriter, LoftraHeightsAreMeasuredFromTheNativeReference) {
    StanceWorkingValues target;
    target[kFrontHeight] = 10.5;  // between presets the target is not whole
    target[kFrontTrack] = 20.0;
    ASSERT_TRUE(
        apply_stance_with_target(binding, StanceSettings{}, target, {20, -5}, false, message))
        << message;
    const vornsim::VehicleReport report = game->report(ref);
    // (Loftra + target) / 1000 + bind offset - reference.
    EXPECT_FLOAT_EQ(report.wheels[0].height_offset_m, 0.0305f - 0.015f);
    EXPECT_FLOAT_EQ(report.wheels[3].height_offset_m, -0.005f - 0.02f);
    EXPECT_FLOAT_EQ(report.wheels[1].x_m, bind_report.wheels[1].x_m + 0.01f);
    for (std::size_t i = 0; i < 4; ++i)  // a continuous application leaves no refresh pending
        EXPECT_EQ(binding.wheels[i].dimensions.refresh_pending, 0) << i;
    // The height alone would leave this bit clear; the front track in the target sets it.
    EXPECT_EQ(rig_refresh(0), 0x08);
}

// Cars the plugin must read rather than assume: wide or narrow, with camber, toe and a fourth
// basis float built in, a height offset of their own, their objects off page starts and out of
// allocation order, and ids with their upper bits set.
std::vector<vornsim::VehicleDesign> untidy_designs() {
    vornsim::VehicleDesign wide;
    wide.model = 0x9F3A00001E2D3C02u;
    wide.front_half_track_m = 1.05f;
    wide.rear_half_track_m = 1.2f;
    wide.camber_deg = -2.5f;
    wide.toe_deg = 0.8f;
    wide.basis_w = 0.25f;
    wide.height_offset_m = 0.035f;
    wide.id_upper_bits = 0x3FF;
    wide.object_offset = 0x230;
    wide.placement_shuffle = 7;
    // Starts as a copy of the wide car, so whatever is not overridden below, such as the model, is
    // shared by both. A value added to the wide design reaches this one too.
    vornsim::VehicleDesign narrow = wide;
    narrow.front_half_track_m = 0.6f;
    narrow.rear_half_track_m = 0.62f;
    narrow.camber_deg = 1.5f;
    narrow.toe_deg = -1.2f;
    narrow.basis_w = -0.5f;
    narrow.height_offset_m = -0.06f;
    narrow.id_upper_bits = 0x155;
    narrow.object_offset = 0xFF0;
    narrow.placement_shuffle = 99;
    // The order matters: the test of Loftra heights on a built-in offset takes the wide car by its
    // index, 1.
    return {vornsim::VehicleDesign{}, wide, narrow};
}

// Expected wheels are computed from the design and the settings, not from an earlier report. Front
// track shows the point of applying over: 60 puts a wheel 30 mm outward, then -80 must put it 40
// mm inward of its built place. Measured from the wheel's current place it would end only 10 mm
// inward.
TEST_F(StanceWriter, OnEveryDesignEachWheelEndsWhereTheDesignAndTheSettingsPutIt) {
    StanceSettings first;
    first.front_height_mm = -25;
    first.rear_height_mm = 40;
    first.front_track_width_mm = 60;
    first.rear_track_width_mm = -30;
    first.front_camber_tenths = -15;
    first.rear_camber_tenths = 7;
    StanceSettings second = first;  // applied over the first: nothing may add up twice
    second.front_track_width_mm = -80;
    second.front_camber_tenths = 22;
    second.rear_height_mm = -10;
    for (const vornsim::VehicleDesign& design : untidy_designs()) {
        StanceBinding b;
        const VehicleRef car = bind_new_vehicle(b, design);
        const vornsim::VehicleReport built = game->report(car);
        for (const StanceSettings& settings : {first, second, StanceSettings{}}) {
            ASSERT_TRUE(apply_stance(b, settings, message)) << message;
            const vornsim::VehicleReport report = game->report(car);
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_EQ(
                    test::wheel_mismatch(report.wheels[k], test::wanted_wheel(design, settings, k)),
                    "")
                    << "half track " << design.front_half_track_m << ", wheel " << k;
        }
        // All zero restores what the game built, to the bit.
        const vornsim::VehicleReport back = game->report(car);
        // The last settings applied in the loop above were all zero, so these wheels have been
        // through two stances and back. Equality without tolerance catches even one bit of drift.
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(back.wheels[k].basis, built.wheels[k].basis) << k;
            EXPECT_EQ(back.wheels[k].x_m, built.wheels[k].x_m) << k;
            EXPECT_EQ(back.wheels[k].height_offset_m, built.wheels[k].height_offset_m) << k;
        }
    }
}

// The wide car is built 0.035 m up, and that has to survive. Front: 0.0305 + 0.035 - 0.015 =
// 0.0505 m. Rear: -0.005 + 0.035 - 0.02 = 0.01 m.
TEST_F(StanceWriter, LoftraHeightsKeepTheDesignsOwnHeightOffset) {
    const vornsim::VehicleDesign design = untidy_designs()[1];
    StanceBinding b;
    const VehicleRef car = bind_new_vehicle(b, design);
    StanceWorkingValues target;
    target[kFrontHeight] = 10.5;
    ASSERT_TRUE(apply_stance_with_target(b, StanceSettings{}, target, {20, -5}, false, message))
        << message;
    const vornsim::VehicleReport report = game->report(car);
    // (Loftra + target) / 1000 + the built offset - the native reference (0.015 front, 0.02 rear).
    EXPECT_NEAR(report.wheels[0].height_offset_m, 0.0305 + design.height_offset_m - 0.015, 1e-6);
    EXPECT_NEAR(report.wheels[3].height_offset_m, -0.005 + design.height_offset_m - 0.02, 1e-6);
}

// Values where the order of conversions shows in the stored float: the millimetres are made a
// float on their own and then added in single precision, as the game's own values are.
TEST_F(StanceWriter, HeightOffsetsAreConvertedBeforeTheyAreAdded) {
    struct Case {
        const char* name;
        vornsim::VehicleDesign design;
        double front_height_mm;
        // Decides the path: empty runs the plain continuous application, a value the one with
        // Loftra heights, where the reference is subtracted as well.
        std::optional<LoftraHeights> loftra;
        float stored;
    };
    vornsim::VehicleDesign raised;
    raised.height_offset_m = 0.25f;
    vornsim::VehicleDesign high_reference;
    high_reference.height_reference_m = {0.25f, 0.25f};
    const Case cases[] = {
        // -200 / 1000 = -0.2; as a float that is -13421773 * 2^-26 (0.2 * 2^26 = 13421772.8).
        // Adding 0.25 (16777216 * 2^-26) gives 3355443 * 2^-26 = 13421772 * 2^-28, exactly.
        // Added in 64 bits first, 0.05 * 2^28 = 13421772.8 would round to 13421773 * 2^-28.
        {"built 0.25 m up, lowered 200 mm", raised, -200.0, std::nullopt,
         std::ldexp(13421772.0f, -28)},
        // (30 + 170) / 1000 = 0.2, as a float 13421773 * 2^-26; less the reference 0.25 that is
        // -3355443 * 2^-26 = -13421772 * 2^-28, exactly. One rounding of 0.2 - 0.25 in 64 bits
        // would give -13421773 * 2^-28.
        {"170 mm over an air reference of 30 mm, the game's at 0.25 m", high_reference, 170.0,
         LoftraHeights{30, 30}, std::ldexp(-13421772.0f, -28)},
    };
    for (const Case& c : cases) {
        StanceBinding b;
        const VehicleRef car = bind_new_vehicle(b, c.design);
        StanceWorkingValues target;
        target[kFrontHeight] = c.front_height_mm;
        const bool ok = c.loftra ? apply_stance_with_target(b, StanceSettings{}, target, *c.loftra,
                                                            false, message)
                                 : apply_stance_continuous(b, StanceSettings{}, target, message);
        ASSERT_TRUE(ok) << c.name << ": " << message;
        const vornsim::VehicleReport report = game->report(car);
        // Must stay an exact comparison. The right and the wrong order of conversions end one
        // float step apart, 13421772 against 13421773 times 2^-28, and EXPECT_FLOAT_EQ accepts a
        // difference of up to four steps.
        EXPECT_EQ(report.wheels[0].height_offset_m, c.stored) << c.name;
        EXPECT_EQ(report.wheels[1].height_offset_m, c.stored) << c.name;
    }
}

// The second and fifth values may reach 150 either way, the others 200, with the limits themselves
// included. NaN needs its own case, because every ordered comparison with it is false and a test
// for "beyond the limit" alone would let it through.
TEST_F(StanceWriter, TargetEdgesAreAcceptedAndBeyondThemNothingIsRead) {
    struct Case {
        StanceWorkingValues target;
        bool accepted;
    };
    const Case cases[] = {
        {{{200.0, 150.0, 0.0, -200.0, -150.0, 0.0}}, true},
        {{{0.0, 0.0, 200.0, 0.0, 0.0, -200.0}}, true},
        {{{200.5, 0.0, 0.0, 0.0, 0.0, 0.0}}, false},
        {{{0.0, 150.5, 0.0, 0.0, 0.0, 0.0}}, false},
        {{{0.0, 0.0, 0.0, 0.0, 0.0, kNaN}}, false},
        {{{0.0, 0.0, 0.0, std::numeric_limits<double>::infinity(), 0.0, 0.0}}, false},
    };
    for (const Case& c : cases) {
        // Taken before the call, so an unchanged count proves that a bad target is turned down
        // before the first guarded read of the game's memory.
        const std::uint64_t reads = platform::read_system_calls();
        const bool ok = apply_stance_continuous(binding, StanceSettings{}, c.target, message);
        EXPECT_EQ(ok, c.accepted) << message;
        if (!c.accepted) {
            EXPECT_EQ(message, "Invalid continuous stance target");
            EXPECT_EQ(platform::read_system_calls(), reads);
        }
    }
}

// One step past the edge: 151 tenths is 15.1 degrees. The setting counts tenths while the message
// speaks of degrees.
TEST_F(StanceWriter, OutOfBoundsSettingsCarryTheirValidationMessage) {
    StanceSettings settings;
    settings.front_camber_tenths = 151;
    EXPECT_FALSE(apply_stance(binding, settings, message));
    EXPECT_EQ(message, "Profile camber outside -15..15 degrees");
}

// A state of the game, set up behind the plugin's back, that phase 1 must refuse.
struct Refusal {
    const char* name;
    // Runs before the capture, so the binding takes the odd value for the car's own and the bind
    // itself must still succeed.
    std::function<void(const vornsim::VehicleObjects&)> before_bind;
    // Runs once the car is bound, so a change made to the game here no longer matches what the
    // binding recorded. It also fills in the settings to apply.
    std::function<void(vornsim::SimGame&, VehicleRef, StanceSettings&)> after_bind;
    // Takes precedence over target and applies heights of 10 mm on both axles. The row with a bad
    // height reference needs it, since these heights are measured from that reference.
    bool with_loftra;
    const char* message;
    std::optional<StanceWorkingValues> target{};  // a continuous application when given
};

// Address of the translation in the pose the wheel currently uses, found by reading its pose
// index. The index is read at each call, so the result holds only while the wheel stays on that
// pose.
std::uint64_t translation_of(std::uint64_t wheel) {
    return wheel + wf::kPoseTranslation +
           wf::kPoseStride * peek<std::uint32_t>(wheel + wf::kPoseIndex);
}

// Phase 2 reads each wheel's position once more before storing it: a read that fails there,
// here after the game's suspension routines ran for the wheel before, stops the write at that
// wheel, and the next application finishes it.
TEST_F(StanceWriter, APositionUnreadableBetweenThePhasesStopsTheWriteAtItsWheel) {
    StanceSettings settings;
    settings.front_height_mm = -20;
    settings.front_track_width_mm = 20;
    const std::uint64_t second_x = binding.wheels[1].translation_address;
    // The failure is armed to begin only after the height routine has run for wheel 0. Were the
    // address unreadable from the start, the first phase would already meet it and no wheel would
    // be written.
    game->after_next_call(vornsim::game_rva::kApplySuspensionHeight,
                          [&] { game->short_read_at(second_x); });
    EXPECT_FALSE(apply_stance(binding, settings, message));
    EXPECT_EQ(message, "Wheel position read failed");
    const vornsim::VehicleReport stopped = game->report(ref);
    EXPECT_FLOAT_EQ(stopped.wheels[0].x_m, bind_report.wheels[0].x_m - 0.01f);  // outward
    EXPECT_FLOAT_EQ(stopped.wheels[0].height_offset_m,
                    bind_report.wheels[0].height_offset_m - 0.02f);
    // Wheel 1 keeps both its X and its height: its position is read before either of them is
    // changed, so a wheel is not left half done here.
    EXPECT_EQ(stopped.wheels[1].x_m, bind_report.wheels[1].x_m);
    EXPECT_EQ(stopped.wheels[1].height_offset_m, bind_report.wheels[1].height_offset_m);

    // The same binding is used again, so it has to know that wheel 0 was already moved. Wheel 0
    // stays 10 mm out, half of the 20 mm track, while wheel 1 catches up.
    game->end_short_read_at(second_x);
    ASSERT_TRUE(apply_stance(binding, settings, message)) << message;
    const vornsim::VehicleReport done = game->report(ref);
    EXPECT_FLOAT_EQ(done.wheels[0].x_m, stopped.wheels[0].x_m);  // not moved twice
    EXPECT_FLOAT_EQ(done.wheels[1].x_m, bind_report.wheels[1].x_m + 0.01f);
    EXPECT_FLOAT_EQ(done.wheels[1].height_offset_m, bind_report.wheels[1].height_offset_m - 0.02f);
}

TEST_F(StanceWriter, EveryRefusalLeavesEveryByteOfTheVehicleAlone) {
    const auto nothing_before = [](const vornsim::VehicleObjects&) {};
    const Refusal refusals[] = {
        {"settings out of bounds", nothing_before,
         [](vornsim::SimGame&, VehicleRef, StanceSettings& s) { s.rear_height_mm = 201; }, false,
         "Profile axle adjustment outside -200..200 mm"},
        {"lowered mode", nothing_before,
         [](vornsim::SimGame& g, VehicleRef r, StanceSettings& s) {
             g.set_lowered_suspension(r, true);
             s.front_height_mm = 10;
         },
         false, "Native lowered-suspension mode active; Rakoda yields"},
        {"basis moved by the game", nothing_before,
         [](vornsim::SimGame& g, VehicleRef r, StanceSettings& s) {
             // The turned wheel is a rear one while the settings camber only the front axle, so a
             // wheel that is not being adjusted is still checked against its bound basis.
             g.turn_wheel_basis(r, 3, 0.5f);
             s.front_camber_tenths = 20;
         },
         false, "Wheel bind basis changed; geometry write refused"},
        {"NaN translation, caught by re-verification", nothing_before,
         [](vornsim::SimGame& g, VehicleRef r, StanceSettings& s) {
             // Again a rear wheel, with only a front height asked for: one bad wheel refuses the
             // whole application.
             poke<float>(translation_of(g.objects(r).wheels[2]), NAN);
             s.front_height_mm = 10;
         },
         false, "Wheel ownership, rig or suspension changed; geometry operation refused"},
        {"X beyond 5 m, found on the last wheel",
         [](const vornsim::VehicleObjects& o) { poke<float>(translation_of(o.wheels[3]), 4.95f); },
         [](vornsim::SimGame&, VehicleRef, StanceSettings& s) {
             // Half of 200 mm is 0.1 m, which takes wheel 3 from 4.95 to 5.05 m. The front camber
             // gives the earlier wheels something to write, so a writer that stored while still
             // checking would leave changed bytes.
             s.rear_track_width_mm = 200;
             s.front_camber_tenths = 30;
         },
         false, "Adjustment exceeds guarded runtime bounds"},
        {"height offset beyond 1 m",
         [](const vornsim::VehicleObjects& o) { poke<float>(o.suspensions[1] + 0x48, 0.9f); },
         [](vornsim::SimGame&, VehicleRef, StanceSettings& s) {
             // The rear camber is acceptable by itself, but must not be written once the front
             // height fails: 0.9 + 0.15 = 1.05 m.
             s.rear_camber_tenths = 10;
             s.front_height_mm = 150;
         },
         false, "Adjustment exceeds guarded runtime bounds"},
        {"height reference beyond 1 m",
         [](const vornsim::VehicleObjects& o) { poke<float>(o.suspensions[2] + 0x4C, 1.5f); },
         [](vornsim::SimGame&, VehicleRef, StanceSettings& s) { s.front_track_width_mm = 50; },
         true, "Native height offset unavailable"},
        {"target beyond its limit", nothing_before,
         [](vornsim::SimGame&, VehicleRef, StanceSettings&) {}, false,
         "Invalid continuous stance target", StanceWorkingValues{{0.0, 0.0, 200.5, 0.0, 0.0, 0.0}}},
        {"rotated basis beyond the row length limit",
         [](const vornsim::VehicleObjects& o) {
             // The basis begins 48 bytes, or twelve floats, before the translation. Its first
             // float squared, 4.0 * 4.0 = 16, sits right on the limit, so the car binds, and the
             // basis has to be checked again after the camber has turned it.
             const std::uint64_t basis = translation_of(o.wheels[0]) - 48;
             poke<float>(basis, 4.0f);  // a row length of exactly 16 passes at bind
         },
         [](vornsim::SimGame&, VehicleRef, StanceSettings& s) { s.front_camber_tenths = 24; },
         false, "Physical wheel basis exceeds guarded limits"},
    };
    for (const Refusal& refusal : refusals) {
        // Each row gets its own car, because the damage done to one stays in the game's memory and
        // would decide the next row's refusal.
        const VehicleRef r = game->create_vehicle();
        refusal.before_bind(game->objects(r));
        VehicleCapture capture;
        StanceBinding fresh;
        ASSERT_TRUE(capture_vehicle(r, capture)) << refusal.name;
        ASSERT_TRUE(bind_vehicle(capture, fresh, message)) << refusal.name << ": " << message;
        StanceSettings settings;
        refusal.after_bind(*game, r, settings);
        // Taken after after_bind, so the row's own tampering counts as the starting state and any
        // later difference comes from the writer.
        const std::vector<std::uint8_t> before = vehicle_bytes(r);
        const std::size_t calls = suspension_calls();
        const bool ok =
            refusal.with_loftra
                ? apply_stance_with_target(fresh, settings, std::nullopt, {10, 10}, true, message)
            : refusal.target ? apply_stance_continuous(fresh, settings, refusal.target, message)
                             : apply_stance(fresh, settings, message);
        EXPECT_FALSE(ok) << refusal.name;
        EXPECT_EQ(message, refusal.message) << refusal.name;
        EXPECT_EQ(vehicle_bytes(r), before) << refusal.name;
        // The calls are compared as a difference, since the count runs on across the rows. It also
        // catches a suspension routine that ran but left the same bytes behind.
        EXPECT_EQ(suspension_calls(), calls) << refusal.name;
    }
}

}  // namespace
}  // namespace rakoda
