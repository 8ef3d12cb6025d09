/*
 * Breaks the simulated game's memory and routines under a car and checks that the geometry calls
 * answer with false, and where they take a message, with the right one. A test binds or creates a
 * car through the SimWorld fixture, injects a fault into a wheel's pages or a game routine, then
 * runs apply_stance, capture_vehicle, verify_binding or bind_vehicle. What the game holds
 * afterwards is read through game->report and compared with the last_ values the binding keeps. An
 * injected fault stays in the game object, so it is undone, or the game replaced, before the next
 * case.
 */
#include <gtest/gtest.h>

#include <string>

#include "geometry/observation.h"
#include "geometry/stance_writer.h"
#include "sim/game/sim_image.h"
#include "support/sim_world.h"

namespace rakoda {
namespace {

using test::SimWorld;
using vornsim::peek;
namespace wf = vornsim::wheel_field;

class GeometryFaults : public SimWorld {};

struct StoreFault {
    const char* name;
    std::uint64_t page_offset;  // within wheel 2, made read-only
    StanceSettings settings;
    const char* message;
};

// The pointer to member lets a table row change one setting and leave the others at their
// defaults.
StanceSettings with(std::int32_t StanceSettings::*field, std::int32_t value) {
    StanceSettings s;
    s.*field = value;
    return s;
}

TEST_F(GeometryFaults, AStoreIntoAProtectedPageFailsThatStepOnly) {
    const StoreFault faults[] = {
        {"position", 0x0, with(&StanceSettings::rear_track_width_mm, 60),
         "Wheel position write failed"},
        {"basis", 0x0, with(&StanceSettings::rear_camber_tenths, 15), "Wheel basis write failed"},
        {"rig refresh", 0x1000, with(&StanceSettings::rear_track_width_mm, 60),
         "Wheel rig refresh failed"},
    };
    for (const StoreFault& f : faults) {
        StanceBinding binding;
        const VehicleRef ref = bind_new_vehicle(binding);
        StanceSettings settings = f.settings;
        settings.front_track_width_mm = 40;  // wheels 0 and 1 are written first
        const std::uint64_t wheel2 = game->objects(ref).wheels[2];
        game->set_page_access(wheel2 + f.page_offset, vornsim::PageAccess::read_only);
        std::string message;
        EXPECT_FALSE(apply_stance(binding, settings, message)) << f.name;
        EXPECT_EQ(message, f.message) << f.name;
        game->set_page_access(wheel2 + f.page_offset, vornsim::PageAccess::read_write);

        const vornsim::VehicleReport report = game->report(ref);
        // The 40 mm of front track is shared by two wheels, so wheel 0 has moved 20 mm towards
        // negative x and keeps that although wheel 2 failed later.
        EXPECT_FLOAT_EQ(report.wheels[0].x_m, binding.wheels[0].bind_x - 0.02f) << f.name;
        EXPECT_EQ(binding.wheels[0].last_x, report.wheels[0].x_m) << f.name;
        // With 60 mm of rear track wheel 3 would have moved by 0.03 m, so its bind position shows
        // that the writer stopped at wheel 2.
        EXPECT_EQ(report.wheels[3].x_m, binding.wheels[3].bind_x) << f.name;
    }
}

TEST_F(GeometryFaults, AFaultingSuspensionRoutineIsReported) {
    StanceBinding binding;
    const VehicleRef ref = bind_new_vehicle(binding);
    game->fail_routine(vornsim::game_rva::kApplySuspensionHeight, true);
    StanceSettings settings;
    settings.front_height_mm = 25;
    std::string message;
    EXPECT_FALSE(apply_stance(binding, settings, message));
    EXPECT_EQ(message, "Engine suspension setter failed");
    // The offset setter ran before the fault, and the binding remembers what the game holds.
    EXPECT_FLOAT_EQ(game->report(ref).wheels[0].height_offset_m, 0.025f);
    EXPECT_FLOAT_EQ(binding.wheels[0].last_height_offset, 0.025f);

    game->fail_routine(vornsim::game_rva::kApplySuspensionHeight, false);
    // The same binding is applied again: a failed call must leave it usable for a retry.
    EXPECT_TRUE(apply_stance(binding, settings, message)) << message;
    EXPECT_FLOAT_EQ(game->report(ref).wheels[1].height_offset_m, 0.025f);
}

TEST_F(GeometryFaults, AFaultingGameLookupFailsTheCapture) {
    const VehicleRef ref = game->create_vehicle();
    game->fail_routine(vornsim::game_rva::kPlateText, true);
    VehicleCapture capture;
    EXPECT_FALSE(capture_vehicle(ref, capture));
    EXPECT_EQ(capture.vehicle, 0u);
    game->fail_routine(vornsim::game_rva::kPlateText, false);
    EXPECT_TRUE(capture_vehicle(ref, capture));
}

TEST_F(GeometryFaults, UnreadableWheelMemoryRefusesBindingAndVerification) {
    struct Case {
        const char* name;
        void (*inject)(vornsim::SimGame&, std::uint64_t wheel);
    };
    const Case cases[] = {
        {"short read",
         [](vornsim::SimGame& g, std::uint64_t w) { g.short_read_at(w + wf::kSuspension); }},
        {"protected page",
         [](vornsim::SimGame& g, std::uint64_t w) {
             g.set_page_access(w + 0x1000, vornsim::PageAccess::none);
         }},
        {"unmapped page", [](vornsim::SimGame& g, std::uint64_t w) { g.unmap_page(w + 0x1000); }},
    };
    for (const Case& c : cases) {
        game.reset();  // a fresh game per case: the injected faults stay behind with the old one
        // Assigning without the reset above would construct the new game while the old one still
        // stood on the same host.
        game = std::make_unique<vornsim::SimGame>(host);
        StanceBinding bound;
        const VehicleRef ref = bind_new_vehicle(bound);
        // The fault is met at two points: one car is already bound when its wheel goes bad, the
        // other is captured and bound only afterwards.
        const VehicleRef unbound = game->create_vehicle();
        c.inject(*game, game->objects(ref).wheels[1]);
        c.inject(*game, game->objects(unbound).wheels[1]);

        std::string message;
        EXPECT_FALSE(verify_binding(bound, message)) << c.name;
        EXPECT_EQ(message, "Wheel ownership, rig or suspension changed; geometry operation refused")
            << c.name;
        VehicleCapture capture;
        // The capture itself still succeeds, so the bad wheel shows up first in the snapshots, and
        // there for wheel 1 alone.
        ASSERT_TRUE(capture_vehicle(unbound, capture)) << c.name;
        WheelSnapshots snapshots;
        read_wheel_snapshots(capture, snapshots);
        EXPECT_FALSE(snapshots[1].readable) << c.name;
        EXPECT_TRUE(snapshots[0].readable) << c.name;
        StanceBinding binding;
        EXPECT_FALSE(bind_vehicle(capture, binding, message)) << c.name;
        EXPECT_EQ(message, "Wheel binding could not be verified") << c.name;
    }
}

}  // namespace
}  // namespace rakoda
