// The guarded reads of the per-tick work, pinned: each is a system call, and the counts are
// exact, so a change that reads a game object again fails here (the times are measured in
// bench/).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/stance_writer.h"
#include "platform/memory.h"
#include "sim/os/desktop.h"
#include "support/loftra_fixture.h"
#include "support/sim_world.h"
#include "support/world_fixture.h"

namespace rakoda {
namespace {

std::uint64_t reads_of(const std::function<void()>& step) {
    const std::uint64_t before = platform::read_system_calls();
    step();
    return platform::read_system_calls() - before;
}

class TickReadBudget : public test::WorldFixture {};

// A parked car's capture serves the verification right after it: 27 reads each.
TEST_F(TickReadBudget, AHeavyTickReadsTheTrackedCarOnceAndEachParkedCarOnce) {
    const VehicleRef driven = enter();
    ASSERT_TRUE(state().geometry_applied);
    EXPECT_LE(reads_of([&] { heavy_tick(); }), 32u);

    for (int i = 0; i < 2; ++i) enter();
    game().enter_vehicle(driven);
    heavy_tick();
    ASSERT_EQ(state().parked_vehicles.size(), 2u);
    EXPECT_LE(reads_of([&] { heavy_tick(); }), 32u + 2 * 27u);
}

// Every frame: the key poll reads the bound key and the three modifiers, the pointer snapshot
// Ctrl and the left button; nothing of the game's memory.
TEST_F(TickReadBudget, ALightTickReadsOnlyKeys) {
    enter();
    state().preset_bindings = {{{0x70, 0}, {0, 0}, {0, 0}}};
    host().tick(0.01);
    const std::size_t keys = vornsim::os::async_key_reads();
    EXPECT_EQ(reads_of([&] { host().tick(0.01); }), 0u);
    EXPECT_EQ(vornsim::os::async_key_reads() - keys, 6u);
}

class LoftraReadBudget : public test::LoftraFixture {};

// Held at rest on a preset, a frame's step reads the lowered mode and each wheel's pose and
// heights, and writes nothing.
TEST_F(LoftraReadBudget, ACarHeldAtRestReadsNineTimesAFrame) {
    save_preset(1, 4);
    air("air_apply_1");
    ticks(120, 1.0 / 60.0);
    ASSERT_FALSE(loftra().motion.running);
    ASSERT_TRUE(state().geometry_applied);
    host().tick(0.01);
    const std::vector<std::uint8_t> before = game().memory();
    EXPECT_EQ(reads_of([&] { host().tick(0.01); }), 9u);
    EXPECT_TRUE(game().memory() == before);
}

class WriterReadBudget : public test::SimWorld {};

TEST_F(WriterReadBudget, AFullApplicationAtUnchangedSizesLooksUpEachObjectOnce) {
    StanceBinding binding;
    bind_new_vehicle(binding);
    StanceSettings settings;
    settings.front_camber_tenths = -20;
    settings.front_wheel_diameter_percent = 110;
    settings.rear_wheel_width_percent = 120;
    std::string message;
    ASSERT_TRUE(apply_stance(binding, settings, message)) << message;
    EXPECT_LE(reads_of([&] { EXPECT_TRUE(apply_stance(binding, settings, message)); }), 69u);
    // At the bind sizes nothing asks for the render controllers or the collision.
    ASSERT_TRUE(apply_stance(binding, StanceSettings{}, message)) << message;
    EXPECT_LE(reads_of([&] { EXPECT_TRUE(apply_stance(binding, StanceSettings{}, message)); }),
              26u);
}

TEST_F(WriterReadBudget, AGlideStepVerifiesOnceAndReadsBackEachSuspension) {
    StanceBinding binding;
    bind_new_vehicle(binding);
    StanceSettings settings;
    StanceWorkingValues target = to_working_values(settings);
    std::string message;
    for (double height : {-5.0, -10.0}) {
        target[kFrontHeight] = target[kRearHeight] = height;
        EXPECT_LE(reads_of([&] {
                      EXPECT_TRUE(apply_stance_continuous(binding, settings, target, message));
                  }),
                  35u);
    }
}

}  // namespace
}  // namespace rakoda
