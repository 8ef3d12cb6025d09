/*
 * Checks two pieces of logic that are driven tick by tick with an elapsed time in seconds. The
 * first is a glide of six stance values: start_motion sets the ends, the duration and the axle
 * order, step_motion advances `current` until `running` drops, and reset_motion stops it at given
 * values. The second, update_auto_mode, turns speed and use into a mode and returns a value just
 * when there is a new mode to report. Both keep their state in a struct owned by the caller, so
 * the order of the calls in a test matters, and both count a long tick as at most 0.1 s.
 */
#include "loftra/loftra_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace rakoda {
namespace {

// Indexes 0 to 2 belong to the front axle and 3 to 5 to the rear. The two sets differ on both
// axles, so a move between them has something to do in each half when the axles go in turn.
const StanceWorkingValues kLow{{-80, -20, 30, -60, -25, 20}};
const StanceWorkingValues kHigh{{40, 0, 0, 50, 0, 0}};

// The limit of 10000 turns a glide that stalls into a wrong count instead of a test that hangs.
int ticks_until_arrival(LoftraMotion& m, double dt) {
    int ticks = 0;
    while (m.running && ticks < 10000) {
        step_motion(m, dt);
        ++ticks;
    }
    return ticks;
}

TEST(LoftraMotion, ArrivesAfterItsDurationWithLongTicksCappedAtATenth) {
    LoftraMotion m;
    start_motion(m, kHigh, kLow, 2000, 0);
    EXPECT_EQ(ticks_until_arrival(m, 0.016), 125);  // 2.0 s of 16 ms ticks
    EXPECT_EQ(m.current, kLow);
    start_motion(m, kHigh, kLow, 2000, 0);
    // Each 0.25 s tick counts as 0.1 s, so 2.0 s take 20 ticks rather than 8.
    EXPECT_EQ(ticks_until_arrival(m, 0.25), 20);
    // The duration is clamped to 250..10000 ms.
    start_motion(m, kHigh, kLow, 100, 0);
    EXPECT_EQ(m.duration, 0.25);
    start_motion(m, kHigh, kLow, 20000, 0);
    EXPECT_EQ(m.duration, 10.0);
}

// Rounding must never carry a value past its target: a target on a bound would be refused by
// the writer, and the glide would stall one step before its end for good.
TEST(LoftraMotion, EveryStepStaysBetweenStartAndTargetAndTheLastStoresTheTarget) {
    const StanceWorkingValues lowest{{-200, -150, -200, -200, -150, -200}};
    const StanceWorkingValues highest{{200, 150, 200, 200, 150, 200}};
    // Most of these have no exact binary form, so the steps between them have to round.
    const StanceWorkingValues odd{{-199.9, 37.5, 0.3, 1e-3, -149.99, 123.456}};
    const std::pair<StanceWorkingValues, StanceWorkingValues> moves[] = {
        {kHigh, lowest},   {kLow, highest}, {lowest, highest},
        {highest, lowest}, {odd, lowest},   {odd, highest}};
    for (const auto& [from, to] : moves)
        for (double dt : {1.0 / 30.0, 1.0 / 60.0, 1.0 / 144.0, 0.0173})
            for (std::int32_t duration_ms : {250, 1000, 2000, 3300, 10000})
                for (std::int32_t order : {0, 1}) {
                    LoftraMotion m;
                    start_motion(m, from, to, duration_ms, order);
                    int ticks = 0;
                    // The longest move here, 10 s at 1/144 s a tick, needs about 1440 ticks, so
                    // 2000 is reached only by a glide that does not end.
                    while (m.running && ticks < 2000) {
                        step_motion(m, dt);
                        ++ticks;
                        for (std::size_t k = 0; k < 6; ++k) {
                            ASSERT_GE(m.current[k], std::min(from[k], to[k]))
                                << k << " dt " << dt << " ms " << duration_ms << " tick " << ticks;
                            ASSERT_LE(m.current[k], std::max(from[k], to[k]))
                                << k << " dt " << dt << " ms " << duration_ms << " tick " << ticks;
                        }
                    }
                    ASSERT_FALSE(m.running) << dt << " " << duration_ms;
                    // Exact equality on purpose: the last step has to store the target itself, not
                    // a computed value close to it.
                    EXPECT_EQ(m.current, to) << dt << " " << duration_ms;
                    // Within the move time, and one tick more for the sum of the tick times.
                    EXPECT_LE(ticks, std::ceil(duration_ms / 1000.0 / dt) + 1) << dt;
                }
}

// A new preset at 99 % starts from where the car is and lands on its own target.
TEST(LoftraMotion, AGlideInterruptedAt99PercentStartsFromWhereItIsAndLands) {
    const StanceWorkingValues lowest{{-200, -150, -200, -200, -150, -200}};
    const StanceWorkingValues highest{{200, 150, 200, 200, 150, 200}};
    LoftraMotion m;
    start_motion(m, highest, lowest, 2000, 0);
    while (motion_progress(m) < 0.99) step_motion(m, 1.0 / 60.0);
    // A copy, because start_motion writes to the `current` of the same motion.
    const StanceWorkingValues reached = m.current;
    start_motion(m, reached, highest, 2000, 1);
    EXPECT_EQ(m.start, reached);
    EXPECT_EQ(ticks_until_arrival(m, 1.0 / 144.0), 289);  // 2 s of 1/144 s, and one for the sum
    EXPECT_EQ(m.current, highest);
}

TEST(LoftraMotion, HalfwayValuesDependOnTheOrder) {
    LoftraMotion m;
    start_motion(m, kHigh, kLow, 1000, 0);
    step_motion(m, 0.1);
    EXPECT_GT(motion_progress(m), 0.0);
    for (int i = 0; i < 4; ++i) step_motion(m, 0.1);
    EXPECT_DOUBLE_EQ(motion_progress(m), 0.5);
    // With order 0 both axles move together, so at half progress each value is the mean of its
    // ends: 40 and -80 give -20 at index 0.
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(m.current[k], (kHigh[k] + kLow[k]) / 2) << k;

    for (std::int32_t order : {1, 2}) {
        start_motion(m, kHigh, kLow, 1000, order);
        for (int i = 0; i < 5; ++i) step_motion(m, 0.1);
        // `first` and `second` name the index groups, not the order in time. With order 1 the
        // front axle has reached kLow after half the duration while the rear still waits at kHigh;
        // order 2 is the reverse.
        const StanceWorkingValues& first = order == 1 ? kLow : kHigh;
        const StanceWorkingValues& second = order == 1 ? kHigh : kLow;
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(m.current[k], first[k]) << order << k;
        for (std::size_t k = 3; k < 6; ++k) EXPECT_EQ(m.current[k], second[k]) << order << k;
        EXPECT_TRUE(m.running);
    }
}

TEST(LoftraMotion, OneAxleChangingUsesTheWholeDurationWhateverTheOrder) {
    StanceWorkingValues target = kHigh;
    target[kRearHeight] = -50;
    LoftraMotion m;
    // Order 1 would give the front axle the first half, leaving the rear at 50 after 0.5 s. Since
    // the front has nothing to do, the rear gets the full second and is halfway by then.
    start_motion(m, kHigh, target, 1000, 1);
    EXPECT_FALSE(m.front_changes);
    EXPECT_TRUE(m.rear_changes);
    for (int i = 0; i < 5; ++i) step_motion(m, 0.1);
    EXPECT_EQ(m.current[kRearHeight], 0.0);  // midway between 50 and -50
    EXPECT_TRUE(m.running);
}

TEST(LoftraMotion, EqualValuesStartNothing) {
    LoftraMotion m;
    StanceWorkingValues almost = kLow;
    // A difference this small counts as no change, so no glide starts, yet `current` still takes
    // the new target exactly.
    almost[kFrontTrack] += 1e-9;
    start_motion(m, kLow, almost, 2000, 0);
    EXPECT_FALSE(m.running);
    EXPECT_EQ(m.current, almost);
    EXPECT_EQ(motion_progress(m), 1.0);
    EXPECT_FALSE(step_motion(m, 0.1));
}

TEST(LoftraMotion, BadTickTimesNeverAdvance) {
    LoftraMotion m;
    start_motion(m, kHigh, kLow, 2000, 0);
    // An infinite time is refused like the others, not cut to the 0.1 s limit that applies to long
    // finite ticks.
    for (double dt : {0.0, -0.1, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(step_motion(m, dt)) << dt;
    EXPECT_EQ(m.elapsed, 0.0);
    EXPECT_EQ(m.current, kHigh);
}

// A reset puts `start` and `current` on the given values and clears the elapsed time. The settings
// of the last start_motion outlive it, here 3000 ms as 3.0 s and order 2.
TEST(LoftraMotion, ResetKeepsDurationOrderAndFlags) {
    LoftraMotion m;
    start_motion(m, kHigh, kLow, 3000, 2);
    step_motion(m, 0.1);
    reset_motion(m, kLow);
    EXPECT_FALSE(m.running);
    EXPECT_EQ(m.start, kLow);
    EXPECT_EQ(m.current, kLow);
    EXPECT_EQ(m.elapsed, 0.0);
    EXPECT_EQ(m.duration, 3.0);
    EXPECT_EQ(m.order, 2);
    EXPECT_TRUE(m.front_changes);
}

// The mode logic takes metres per second: 10 km/h becomes about 2.78.
constexpr double kmh(double v) {
    return v / 3.6;
}

TEST(AutoMode, SpeedsChooseMovingAndStoppedAndInUseChoosesParked) {
    AutoModeState a;
    EXPECT_EQ(update_auto_mode(a, kmh(10), 0.016, true), auto_mode::kMoving);
    EXPECT_EQ(update_auto_mode(a, kmh(10), 0.016, true), std::nullopt);  // same mode again
    // 0.3 km/h: stopped once 2.0 s have been counted, at most 0.1 s a tick; ticks of 0.0625 s
    // count exactly 2.0 on the 32nd.
    for (const auto& [dt, expected] : {std::pair{0.5, 20}, std::pair{0.0625, 32}}) {
        // Each pass begins as moving with no dwell, because the pass before it ended as stopped.
        a = AutoModeState{auto_mode::kMoving, 0.0, false};
        int ticks = 0;
        std::optional<std::int32_t> decision;
        while (!decision && ticks < 100) {
            decision = update_auto_mode(a, kmh(0.3), dt, true);
            ++ticks;
        }
        EXPECT_EQ(decision, auto_mode::kStopped) << dt;
        EXPECT_EQ(ticks, expected) << dt;
    }

    EXPECT_EQ(update_auto_mode(a, kmh(10), 0.016, true), auto_mode::kMoving);
    // 15 ticks of 0.1 s make about 1.5 s, short of the 2.0 s needed, so the mode is still moving
    // with a dwell to lose.
    for (int i = 0; i < 15; ++i) update_auto_mode(a, kmh(0.3), 0.1, true);
    EXPECT_GT(a.dwell, 1.0);
    // Between the two speeds: the choice stays and the dwell starts over.
    EXPECT_EQ(update_auto_mode(a, kmh(1), 0.1, true), std::nullopt);
    EXPECT_EQ(a.dwell, 0.0);
    EXPECT_EQ(a.mode, auto_mode::kMoving);

    // Not being in use outranks the speed: even 10 km/h gives parked, and at once.
    EXPECT_EQ(update_auto_mode(a, kmh(10), 0.1, false), auto_mode::kParked);
    // In use again: no dwell is needed to leave the parked state.
    EXPECT_EQ(update_auto_mode(a, 0.0, 0.016, true), auto_mode::kStopped);
}

TEST(AutoMode, BadReadingsDecideNothing) {
    AutoModeState a;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(update_auto_mode(a, kmh(10), -1.0, true), std::nullopt);
    EXPECT_EQ(update_auto_mode(a, kmh(10), nan, true), std::nullopt);
    EXPECT_EQ(update_auto_mode(a, nan, 0.1, true), std::nullopt);
    EXPECT_EQ(update_auto_mode(a, -1.0, 0.1, true), std::nullopt);
    // Refused readings must leave the state alone too, so the next good reading still makes the
    // first decision.
    EXPECT_EQ(a.mode, auto_mode::kUnknown);
    // Not in use needs no speed.
    EXPECT_EQ(update_auto_mode(a, nan, 0.1, false), auto_mode::kParked);
}

TEST(AutoMode, AHoldOnlySuppressesTheFirstDecisionFromUnknown) {
    AutoModeState a;
    a.hold = true;
    // The hold hides the decision from the caller but not from the state: the mode becomes moving
    // although nothing is returned.
    EXPECT_EQ(update_auto_mode(a, kmh(10), 0.1, true), std::nullopt);
    EXPECT_EQ(a.mode, auto_mode::kMoving);
    EXPECT_TRUE(a.hold);
    // The next change of mode is returned as usual, and that is what clears the hold.
    EXPECT_EQ(update_auto_mode(a, kmh(10), 0.1, false), auto_mode::kParked);
    EXPECT_FALSE(a.hold);
}

}  // namespace
}  // namespace rakoda
