#include "host/tick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/game/native_hashes.h"
#include "support/allocation_counter.h"
#include "support/plugin_fixture.h"

namespace rakoda {
namespace {

using test::PluginFixture;

// Finite times are held between 0 and 1. Values that are not finite become 0.5, whatever their
// sign.
TEST(TickTime, IsClamped) {
    const struct {
        double in, out;
    } cases[] = {{0.016, 0.016},
                 {5.0, 1.0},
                 {1.0, 1.0},
                 {-0.1, 0.0},
                 {std::nan(""), 0.5},
                 {std::numeric_limits<double>::infinity(), 0.5},
                 {-std::numeric_limits<double>::infinity(), 0.5}};
    for (const auto& c : cases) EXPECT_EQ(clamp_tick_time(c.in), c.out) << c.in;
}

class Tick : public PluginFixture {
  protected:
    // The heavy tick looks for the player's character (here by index, the game reporting none
    // directly); the light tick never does.
    std::size_t heavy_ticks() const {
        return host_view().native_calls(vornsim::native_hash::kPlayerIndexCharacter);
    }
    // host() is not const, so the cast lets the const counter use it. Nothing is changed through
    // it.
    const vornsim::StandInHost& host_view() const { return const_cast<Tick*>(this)->host(); }
};

TEST_F(Tick, HeavyWorkRunsOnTheFirstTickAtHalfASecond) {
    // 49 ticks gather about 0.49 seconds, just short of the half second; the fiftieth reaches it.
    for (int i = 1; i <= 49; ++i) host().tick(0.01);
    EXPECT_EQ(heavy_ticks(), 0u);
    host().tick(0.01);
    EXPECT_EQ(heavy_ticks(), 1u);
    EXPECT_EQ(state().heavy_accumulator, 0.0);  // reset, no remainder kept
    for (int i = 1; i <= 49; ++i) host().tick(0.01);
    EXPECT_EQ(heavy_ticks(), 1u);
    host().tick(0.01);
    EXPECT_EQ(heavy_ticks(), 2u);
}

TEST_F(Tick, UiPollCadenceDropsTheRemainder) {
    for (int i = 1; i <= 6; ++i) {  // polled, and so emptied, on ticks 2, 4 and 6
        host().tick(0.01);
        // Two ticks of 0.01 reach the poll interval of 0.02, so the accumulator reads 0.01 after
        // odd ticks and 0 after even ones.
        EXPECT_DOUBLE_EQ(state().ui_poll_accumulator, i % 2 == 0 ? 0.0 : 0.01) << "tick " << i;
    }
    host().tick(0.015);
    host().tick(0.015);  // 0.03 gathered: polled, and the 0.01 over is dropped
    EXPECT_EQ(state().ui_poll_accumulator, 0.0);
}

TEST_F(Tick, NotANumberForcesAHeavyTick) {
    // Not a number is clamped to 0.5, which alone is enough for a heavy tick.
    host().tick(std::nan(""));
    EXPECT_EQ(heavy_ticks(), 1u);
    host().tick(5.0);  // counts as 1.0
    EXPECT_EQ(heavy_ticks(), 2u);
    host().tick(-0.1);  // counts as 0
    EXPECT_EQ(heavy_ticks(), 2u);
    EXPECT_EQ(state().heavy_accumulator, 0.0);
}

TEST_F(Tick, PendingActionMakesTheNextTickHeavyAndIsDiscardedWithoutAVehicle) {
    {
        // The inner block releases the lock before tick() empties the same queue on this thread.
        std::lock_guard lock(state().action_mutex);
        state().stance_actions.push_back({0, state().generation()});
    }
    const std::size_t lines = host().log().size();
    // 0.01 is far below the half second, so only the queued action can make this tick heavy.
    host().tick(0.01);
    EXPECT_EQ(heavy_ticks(), 1u);
    EXPECT_TRUE(state().stance_actions.empty());
    EXPECT_EQ(state().status_text, "Ready. F6 opens Rakoda.");
    EXPECT_EQ(host().log().size(), lines);
}

TEST_F(Tick, LoftraActionsWaitForATrackedVehicleAndKeepTicksHeavy) {
    state().loftra_actions.push_back({"air_apply_1", state().generation()});
    // Both ticks are short. The second is heavy only because the action is still queued after the
    // first.
    host().tick(0.01);
    host().tick(0.01);
    EXPECT_EQ(heavy_ticks(), 2u);
    EXPECT_EQ(state().loftra_actions.size(), 1u);
}

TEST_F(Tick, LightTickAllocatesNothing) {
    // One tick goes first so that one-time allocations are not counted. With the 40 that follow,
    // about 0.41 seconds gather, so no heavy tick falls inside the measurement.
    host().tick(0.01);
    const std::size_t before = test::allocation_count();
    for (int i = 0; i < 40; ++i) host().tick(0.01);
    EXPECT_EQ(test::allocation_count(), before);
}

TEST_F(Tick, StandDownSkipsTheVehicleWork) {
    host().on_native(vornsim::native_hash::kStandDown, [](vornsim::abi::NativeCallFrame& f) {
        f.result_count = 1;
        f.results[0] = 1;
        return 0;
    });
    // This tick would be heavy by its time, so a count of 0 is due to the stand-down answer.
    host().tick(std::nan(""));
    EXPECT_EQ(heavy_ticks(), 0u);
    EXPECT_EQ(host().native_calls(vornsim::native_hash::kStandDown), 1u);
}

}  // namespace
}  // namespace rakoda
