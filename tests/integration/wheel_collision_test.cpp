// The vehicle's own wheel cylinders in the simulated game's composite collision: lookup, clone,
// resize, refit and the verifying lookup, with the checks around each.

#include "geometry/wheel_collision.h"

#include <gtest/gtest.h>

#include <string>

#include "geometry/dimension_counters.h"
#include "sim/game/sim_image.h"
#include "sim/game/wheel_collision.h"
#include "support/sim_world.h"

namespace rakoda {
namespace {

using test::SimWorld;
using vornsim::peek;
using vornsim::poke;
namespace rvas = vornsim::game_rva;
namespace cf = vornsim::collision_field;

// Element 0 is the radius and element 2 the full width. The lookup reports half of that width, so
// 0.245 here appears as 0.1225 below. kBigger is the bind size times 1.1, except for the width,
// which is times 1.3.
constexpr NativeDimensions kBind = {0.33f, 0.21f, 0.245f, 0.0f};
constexpr NativeDimensions kBigger = {0.363f, 0.231f, 0.3185f, 0.0f};

RequestedDimensions all(const NativeDimensions& d) {
    return {d, d, d, d};
}

class WheelCollision : public SimWorld {
  protected:
    // The base SetUp comes first because the lines after it work on game. The counters live
    // outside the fixture, so without the reset the totals checked below could include earlier
    // tests.
    void SetUp() override {
        SimWorld::SetUp();
        reset_dimension_counters();
        ref = bind_new_vehicle(binding);
        routines = make_dimension_routines(game->image().base());
        for (std::size_t i = 0; i < 4; ++i) wheels[i] = binding.wheels[i].wheel;
    }
    bool locate(const RequestedDimensions& requested) {
        return locate_wheel_collision(collision_routines(routines), binding.capture.vehicle, wheels,
                                      requested, state);
    }
    // retry stands for an earlier run that left its refit unfinished: with it set, a refit is made
    // even when no cylinder needs a new size.
    bool update(const RequestedDimensions& requested, bool retry = false) {
        return update_wheel_collision(collision_routines(routines), binding.capture.vehicle, wheels,
                                      requested, changed, message, retry);
    }
    // An update that must refuse with `expected` before writing anything.
    void expect_refused(const RequestedDimensions& requested, const std::string& expected) {
        // The whole game memory is compared, so one changed byte fails the test. Routine calls
        // that leave no trace still pass, which is how a clone request the game ignores can be
        // tested as a refusal.
        const std::vector<std::uint8_t> before = game->memory();
        EXPECT_FALSE(update(requested));
        EXPECT_EQ(message, expected);
        EXPECT_FALSE(changed);
        EXPECT_TRUE(game->memory() == before) << "the refusal wrote to the game";
    }
    const vornsim::CollisionObjects& objects() const { return game->collision(ref).objects(); }
    std::uint64_t key_entry(std::size_t part) const {
        return objects().keys + cf::kKeyEntrySize * part;
    }
    // This 16-bit key ties a wheel to its part: the lookup wants the same value in exactly one key
    // entry. The tests below break the tie from either side.
    std::uint16_t wheel_key(std::size_t wheel) const {
        return peek<std::uint16_t>(wheels[wheel] + 0x11A8);
    }

    StanceBinding binding;
    VehicleRef ref;
    DimensionRoutines routines{};
    WheelPointers wheels{};
    WheelCollisionState state;
    bool changed = false;
    std::string message;
};

TEST_F(WheelCollision, FindsEachWheelsPartAndItsSharedArchetype) {
    ASSERT_TRUE(locate(all(kBind)));
    EXPECT_EQ(state.owner, objects().owner);
    EXPECT_EQ(state.holder, objects().holder);
    EXPECT_EQ(state.composite, objects().composite);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(state.wheels[i].part_index, objects().wheel_parts[i]);
        // Equal pointers mean the vehicle still uses the model's own cylinder; after a clone they
        // differ.
        EXPECT_EQ(state.wheels[i].current, state.wheels[i].archetype);
        EXPECT_FLOAT_EQ(state.wheels[i].radius, 0.33f);
        EXPECT_FLOAT_EQ(state.wheels[i].half_width, 0.1225f);
        EXPECT_EQ(state.wheels[i].needs_resize, 0);
    }
    ASSERT_TRUE(locate(all(kBigger)));
    for (const WheelCylinder& w : state.wheels) EXPECT_EQ(w.needs_resize, 1);
}

TEST_F(WheelCollision, AtTheRequestedSizeNothingIsClonedResizedOrRefitButItIsVerified) {
    const std::vector<std::uint8_t> before = game->memory();
    ASSERT_TRUE(update(all(kBind))) << message;
    EXPECT_FALSE(changed);
    EXPECT_TRUE(game->memory() == before);
    // One lookup serves throughout: nothing was cloned, resized or refitted after it.
    EXPECT_EQ(game->routine_calls(rvas::kCollisionOwner), 1u);
    EXPECT_EQ(game->routine_calls(rvas::kCloneCompositePart) +
                  game->routine_calls(rvas::kSetCylinderRadius) +
                  game->routine_calls(rvas::kRefitComposite),
              0u);
    // A retry left by a failed run still refits.
    ASSERT_TRUE(update(all(kBind), true)) << message;
    EXPECT_EQ(game->routine_calls(rvas::kRefitComposite), 1u);
    // The count runs on from the first update: one lookup there, then one before and one after the
    // refit.
    EXPECT_EQ(game->routine_calls(rvas::kCollisionOwner), 3u);  // the refit is verified afresh
}

TEST_F(WheelCollision, SharedCylindersAreClonedBeforeTheyAreResized) {
    // The twin shares the model's cylinders, so a resize made on a shared one would show up in its
    // report.
    const VehicleRef twin = game->create_vehicle();
    ASSERT_TRUE(update(all(kBigger))) << message;
    EXPECT_TRUE(changed);
    EXPECT_EQ(snapshot_dimension_counters().collision_updates, 4u);
    ASSERT_TRUE(locate(all(kBigger)));
    for (const WheelCylinder& w : state.wheels) {
        EXPECT_NE(w.current, w.archetype);
        EXPECT_EQ(w.needs_resize, 0);
        EXPECT_FLOAT_EQ(peek<float>(w.archetype + cf::kCylinderRadius), 0.33f);
    }
    for (const vornsim::WheelSizeReport& w : game->wheel_sizes(twin).wheels) {
        EXPECT_FLOAT_EQ(w.cylinder_radius_m, 0.33f);
        EXPECT_FALSE(w.cylinder_owned);
    }
    // Owned cylinders are resized directly from then on.
    ASSERT_TRUE(update(all(kBind))) << message;
    // The four clones all came from the first update. The resizes count both times, 4 + 4 = 8.
    EXPECT_EQ(game->routine_calls(rvas::kCloneCompositePart), 4u);
    EXPECT_EQ(snapshot_dimension_counters().collision_updates, 8u);
}

TEST_F(WheelCollision, AKeyTwiceOrNotAtAllIsRefused) {
    const std::size_t part = objects().wheel_parts[1];
    const std::size_t other = objects().wheel_parts[1] == 0 ? 1 : 0;
    const auto key = static_cast<std::int16_t>(wheel_key(1));
    const auto other_key = peek<std::int16_t>(key_entry(other));
    poke<std::int16_t>(key_entry(other), key);
    expect_refused(all(kBigger), "Owned wheel cylinder collision unavailable");
    // The duplicate has to go first. Left in place, it would be the single match for the wheel's
    // key once the real entry is overwritten, and the second case would no longer test a missing
    // key.
    poke<std::int16_t>(key_entry(other), other_key);
    poke<std::int16_t>(key_entry(part), 999);
    expect_refused(all(kBigger), "Owned wheel cylinder collision unavailable");
}

TEST_F(WheelCollision, TooThinOrTooSmallARequestIsRefusedBeforeAnyWrite) {
    // Two limits, each tried from both sides. The half width passes at 0.0051 but not at 0.005.
    // The radius less the half width passes at 0.061 - 0.055 = 0.006 but not at 0.059 - 0.055 =
    // 0.004.
    const struct {
        NativeDimensions requested;
        bool accepted;
    } cases[] = {
        {{0.33f, 0.21f, 0.01f, 0.0f}, false},   // half width 0.005
        {{0.33f, 0.21f, 0.0102f, 0.0f}, true},  // half width 0.0051
        {{0.059f, 0.03f, 0.11f, 0.0f}, false},  // radius 0.004 beyond the half width
        {{0.061f, 0.03f, 0.11f, 0.0f}, true},
    };
    for (const auto& c : cases) {
        RequestedDimensions requested = all(kBind);
        // Only wheel 2 differs from the bind size, so one impossible cylinder is enough to refuse
        // the whole vehicle.
        requested[2] = c.requested;
        EXPECT_EQ(locate(requested), c.accepted) << c.requested[0] << " " << c.requested[2];
        if (!c.accepted) expect_refused(requested, "Owned wheel cylinder collision unavailable");
    }
}

TEST_F(WheelCollision, TwoWheelsOnOnePartAreRefused) {
    // Wheel 3 takes over wheel 2's key. The key table is untouched, so a check for repeated
    // entries would not notice; the lookup has to see that two wheels lead to the same part.
    poke<std::uint16_t>(wheels[3] + 0x11A8, wheel_key(2));
    expect_refused(all(kBigger), "Owned wheel cylinder collision unavailable");
}

TEST_F(WheelCollision, ACloneThatAppearsAtASecondIndexFailsTheNextLookup) {
    game->set_collision_quirk(vornsim::CollisionQuirk::clone_reappears);
    EXPECT_FALSE(update(all(kBigger)));
    EXPECT_EQ(message, "Wheel collision lifetime changed");
    EXPECT_FALSE(changed);
    // The second index outlives the failed update, so a plain lookup refuses as well. No resize
    // was made, because the lookup after the clones comes before it.
    EXPECT_FALSE(locate(all(kBigger)));
    EXPECT_EQ(game->routine_calls(rvas::kSetCylinderRadius), 0u);
}

TEST_F(WheelCollision, ASharedCylinderTheCloneLeftInPlaceIsNeverResized) {
    const VehicleRef twin = game->create_vehicle();
    game->set_collision_quirk(vornsim::CollisionQuirk::clone_ignored);
    expect_refused(all(kBigger), "Shared wheel collision clone refused");
    // Four requests were made although none took effect: the outcome is judged after the whole
    // round of clones and before the first resize.
    EXPECT_EQ(game->routine_calls(rvas::kCloneCompositePart), 4u);
    EXPECT_EQ(game->routine_calls(rvas::kSetCylinderRadius), 0u);
    for (const vornsim::WheelSizeReport& w : game->wheel_sizes(twin).wheels)
        EXPECT_FLOAT_EQ(w.cylinder_radius_m, 0.33f);
}

TEST_F(WheelCollision, ACloneThatReplacesTheCompositeChangesTheLifetime) {
    // The objects found before the clones must still be the ones found after them. A moved
    // composite ends the run even though it is valid in itself, and a later call can start from
    // the new one.
    game->set_collision_quirk(vornsim::CollisionQuirk::clone_moves_composite);
    EXPECT_FALSE(update(all(kBigger)));
    EXPECT_EQ(message, "Wheel collision lifetime changed");
    EXPECT_FALSE(changed);
    ASSERT_TRUE(locate(all(kBigger)));  // the new composite itself is sound
    EXPECT_EQ(game->routine_calls(rvas::kSetCylinderRadius), 0u);
}

TEST_F(WheelCollision, AResizeTheGameDidNotMakeFailsTheVerification) {
    game->ignore_routine(rvas::kSetCylinderRadius, true);
    EXPECT_FALSE(update(all(kBigger)));
    EXPECT_EQ(message, "Wheel collision dimensions did not match requested size");
    // changed says that the collision was altered, not that the result is right: the refit had
    // been made by the time the check found a radius of 0.33 instead of 0.363.
    EXPECT_TRUE(changed);
    EXPECT_EQ(game->collision(ref).refits(), 1u);
}

TEST_F(WheelCollision, MissingRoutinesAndABrokenCompositeAreUnavailable) {
    for (std::size_t slot : {std::size_t{8}, std::size_t{9}, std::size_t{10}}) {
        const std::uint64_t kept = routines[slot];
        routines[slot] = 0;
        expect_refused(all(kBigger), "Owned wheel cylinder collision unavailable");
        routines[slot] = kept;
    }
    const std::uint64_t kind = objects().composite + cf::kCompositeKind;
    poke<std::uint8_t>(kind, 5);
    expect_refused(all(kBigger), "Owned wheel cylinder collision unavailable");
    poke<std::uint8_t>(kind, 6);
    const std::uint64_t holder_owner = objects().holder + cf::kHolderOwner;
    // The holder must point back to the owner it was reached from; an address 8 bytes off is
    // enough to reject the pair.
    poke<std::uint64_t>(holder_owner, objects().owner + 8);
    expect_refused(all(kBigger), "Owned wheel cylinder collision unavailable");
    poke<std::uint64_t>(holder_owner, objects().owner);
    // A wheel cylinder whose type word is not the cylinder shape's.
    const std::uint64_t cylinder =
        peek<std::uint64_t>(objects().parts + 8 * objects().wheel_parts[0]);
    // The first word of the cylinder object tells its shape, and moved by 0x10 it no longer
    // matches. It is not put back, as this is the last case.
    poke<std::uint64_t>(cylinder, peek<std::uint64_t>(cylinder) + 0x10);
    expect_refused(all(kBigger), "Owned wheel cylinder collision unavailable");
}

}  // namespace
}  // namespace rakoda
