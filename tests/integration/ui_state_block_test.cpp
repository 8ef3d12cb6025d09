// Publication of the state block: its fields. The menu script's copies of it are checked with
// the script itself (ui_script_protocol_test.cpp).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "geometry/dimension_counters.h"
#include "support/allocation_counter.h"
#include "support/plugin_fixture.h"
#include "ui/ui_publish.h"

namespace rakoda {
namespace {

class UiStateBlockTest : public test::PluginFixture {
  protected:
    UiStateBlock& block() { return state().ui_bridge.block; }
    // Copies exactly size bytes, so NULs are compared like other characters. A block field is
    // fixed-size and padded, and a plain C string would hide what follows the first NUL.
    std::string text(const char* field, std::size_t size) { return std::string(field, size); }
};

TEST_F(UiStateBlockTest, ShowsNoVehicleAsZeroPlateAndZeroModel) {
    publish_ui_state(true);
    EXPECT_EQ(block().magic, kUiStateMagic);
    EXPECT_EQ(block().layout_version, 4u);
    // Only the parity is checked, and only once the publish has returned, so the number of earlier
    // publishes does not matter here.
    EXPECT_EQ(block().sequence % 2, 0u);
    EXPECT_EQ(block().state_flags, ui_state_flag::kActive);
    EXPECT_EQ(text(block().plate, 8), std::string(8, '\0'));
    EXPECT_EQ(block().reserved76, 0u);
    // No model is sixteen '0' characters, while no plate is eight NUL bytes.
    EXPECT_EQ(text(block().model_hex, 16), "0000000000000000");
    EXPECT_EQ(text(block().session, 16), state().ui_bridge.ui_session.substr(0, 16));
    EXPECT_EQ(block().front_wheel_diameter_percent, 100);
    EXPECT_EQ(block().capture_slot, 0);
    EXPECT_EQ(block().motion_progress, 1000);
}

TEST_F(UiStateBlockTest, ShowsTheTrackedVehicleAndItsSettings) {
    state().tracked_key = VehicleKey{0x1234abcd, "AB 12"};
    state().profile_read = true;
    state().settings.front_height_mm = -35;
    state().settings.rear_camber_tenths = -12;
    state().settings.rear_wheel_width_percent = 130;
    state().capture_slot = 1;
    state().status_text = std::string(200, 's');
    // Counted only after the setup, because the strings assigned above allocate themselves. The
    // 200-character status is far too long for a small-string buffer, so a copy made while
    // publishing would show up in the count.
    const std::size_t allocations = test::allocation_count();
    publish_ui_state(true);  // runs every tick: the plate and status are not copied to the heap
    EXPECT_EQ(test::allocation_count(), allocations);
    // Settings that are not the stock stance, and no profile read that holds them: unsaved.
    EXPECT_EQ(block().state_flags, ui_state_flag::kActive | ui_state_flag::kTracked |
                                       ui_state_flag::kProfileRead | ui_state_flag::kUnsaved);
    // The length is given because the literal holds NULs: five characters of plate and three of
    // padding fill the 8 bytes.
    EXPECT_EQ(text(block().plate, 8), std::string("AB 12\0\0\0", 8));
    EXPECT_EQ(text(block().model_hex, 16), "000000001234abcd");
    EXPECT_EQ(block().front_height_mm, -35);
    EXPECT_EQ(block().rear_camber_tenths, -12);
    EXPECT_EQ(block().rear_wheel_width_percent, 130);
    // The block counts slots from one: slot 1 of the state is shown as 2, which leaves 0 for no
    // capture.
    EXPECT_EQ(block().capture_slot, 2);
}

TEST_F(UiStateBlockTest, ShowsTheFourDimensionCountersInOrder) {
    DimensionCounters& counters = dimension_counters();
    // Four different values, so that two counters in swapped places cannot pass.
    counters.dimension_checks = 7;
    counters.dimension_writes = 5;
    counters.native_mesh_refreshes = 3;
    counters.dimension_invalid = 2;
    counters.mesh_controllers = 99;  // not part of the block
    publish_ui_state(true);
    // Reset before the checks: the block must hold copies taken by the publish, not follow the
    // live counters.
    reset_dimension_counters();
    EXPECT_EQ(block().dimension_counters[0], 7u);
    EXPECT_EQ(block().dimension_counters[1], 5u);
    EXPECT_EQ(block().dimension_counters[2], 3u);
    EXPECT_EQ(block().dimension_counters[3], 2u);
    EXPECT_EQ(block().loftra_flags, 0u);
}

TEST_F(UiStateBlockTest, CutsTheStatusAndSplitsTheGeneration) {
    state().status_text = std::string(200, 's');
    while (state().generation() <= 0xFFFFFFFFull) state().selection_generation += 0x80000000ull;
    // The loop has pushed the generation past 32 bits; with a small one the high half would be 0
    // whether or not it was published.
    const std::uint64_t generation = state().generation();
    publish_ui_state(true);
    EXPECT_EQ(text(block().status_text, 128), std::string(127, 's') + '\0');
    EXPECT_EQ(block().generation_low, static_cast<std::uint32_t>(generation));
    EXPECT_EQ(block().generation_high, static_cast<std::uint32_t>(generation >> 32));
    EXPECT_NE(block().generation_high, 0u);
}

// A status published before the latest change of selection is marked as the earlier vehicle's
// until it changes; only its first 127 bytes count, as only they are shown.
TEST_F(UiStateBlockTest, AStatusFromBeforeTheLatestChangeOfSelectionIsMarkedUntilItChanges) {
    // Each call publishes, so calling this is itself a step of the sequence: the next call is
    // judged against what this one showed.
    const auto earlier = [this] {
        publish_ui_state(true);
        return (block().state_flags & ui_state_flag::kEarlierStatus) != 0;
    };
    state().status_text = std::string(127, 's') + "a";
    EXPECT_FALSE(earlier());
    state().bump_generation();
    EXPECT_TRUE(earlier());
    // Differs from the earlier text only in its 128th character, one past the 127 that count, so
    // the mark stays.
    state().status_text = std::string(127, 's') + "b";
    EXPECT_TRUE(earlier());
    state().status_text = "Settings applied.";
    EXPECT_FALSE(earlier());
    // Nothing is published between these two changes and the new text. The text differs from the
    // last one shown, so it is not taken for the earlier vehicle's.
    state().bump_generation();
    state().bump_generation();
    state().status_text = "Profile saved.";
    EXPECT_FALSE(earlier());
}

TEST_F(UiStateBlockTest, ShutdownPublishesTheResetStateAsInactive) {
    state().tracked_key = VehicleKey{7, "X"};
    state().geometry_applied = true;
    state().capture_slot = 2;
    publish_ui_state(true);
    const std::uint64_t generation = state().generation();
    // stop() has to publish by itself, as the test makes no publish of its own before reading the
    // block.
    stop();
    EXPECT_EQ(block().state_flags & ui_state_flag::kActive, 0u);
    EXPECT_EQ(block().capture_slot, 0);
    // The reset counts as exactly one more change of generation.
    EXPECT_EQ(block().generation_low, static_cast<std::uint32_t>(generation + 1));
    EXPECT_EQ(block().magic, kUiStateMagic);
    start();
}

}  // namespace
}  // namespace rakoda
