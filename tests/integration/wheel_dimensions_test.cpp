// Wheel diameter and width through the game's own routines, in the simulated game: what is
// written, what is refused with every byte left alone, and what the counters say.

#include "geometry/wheel_dimensions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "geometry/dimension_counters.h"
#include "geometry/stance_writer.h"
#include "sim/game/sim_image.h"
#include "sim/game/wheel_sizes.h"
#include "support/sim_world.h"

namespace rakoda {
namespace {

using test::SimWorld;
using vornsim::peek;
using vornsim::poke;
namespace rvas = vornsim::game_rva;

// Expected sizes are worked out from these two values, the radius and width of a car bound with
// the default design. Some checks compare with them exactly, so they must be the same floats the
// simulated game starts its wheels with.
constexpr float kBindRadius = 0.33f;
constexpr float kBindWidth = 0.245f;

// The arguments go front then rear, diameters before widths: wheels(110, 100, 100, 130) asks for
// front diameter 110 and rear width 130. Everything else keeps the StanceSettings defaults, so a
// run made with the result has only wheel sizes to change.
StanceSettings wheels(int front_diameter, int rear_diameter, int front_width, int rear_width) {
    StanceSettings s;
    s.front_wheel_diameter_percent = front_diameter;
    s.rear_wheel_diameter_percent = rear_diameter;
    s.front_wheel_width_percent = front_width;
    s.rear_wheel_width_percent = rear_width;
    return s;
}

// Binds one simulated car at a time and runs the stance writer on it. Tests look at the result
// from three sides: the sizes the game reports, the game's raw memory, and the dimension counters.
// Wheels 0 and 1 are the front pair, 2 and 3 the rear pair, in every array used here.
class WheelDimensions : public SimWorld {
  protected:
    void SetUp() override {
        SimWorld::SetUp();
        // The counters are reached through free functions and do not belong to the fixture, so
        // without this a test could start with the counts of the one before.
        reset_dimension_counters();
    }
    // Replaces both the binding and ref with those of a new car, so a loop that calls it gives
    // each case wheels at their bind sizes. A loop that counts per case resets the counters right
    // after it.
    void bind(const vornsim::VehicleDesign& design = {}) {
        ref = bind_new_vehicle(binding, design);
    }

    // A refusal with its message that leaves every byte of the game as it was.
    void expect_refused(const StanceSettings& settings, const std::string& expected) {
        // A full copy taken after the test has made its own changes, so only what apply_stance
        // writes can make the later comparison fail. That comparison is a plain bool, which keeps
        // the bytes out of the failure output.
        const std::vector<std::uint8_t> before = game->memory();
        EXPECT_FALSE(apply_stance(binding, settings, message));
        EXPECT_EQ(message, expected);
        EXPECT_TRUE(game->memory() == before) << "the refusal wrote to the game";
    }
    // The counts are unsigned, so a sum of 0 proves that none of the four collision routines was
    // called.
    std::size_t collision_calls() const {
        return game->routine_calls(rvas::kCollisionOwner) +
               game->routine_calls(rvas::kCloneCompositePart) +
               game->routine_calls(rvas::kSetCylinderRadius) +
               game->routine_calls(rvas::kRefitComposite);
    }
    // Returns copies, so a test can hand them to apply_wheel_dimensions as its in-out records
    // while the binding keeps its own.
    DimensionRecords records() const {
        DimensionRecords out;
        for (std::size_t i = 0; i < 4; ++i) out[i] = binding.wheels[i].dimensions;
        return out;
    }
    WheelPointers wheel_pointers() const {
        WheelPointers out;
        for (std::size_t i = 0; i < 4; ++i) out[i] = binding.wheels[i].wheel;
        return out;
    }

    StanceBinding binding;
    VehicleRef ref;
    std::string message;
};

// The car has no wheel controllers at all, so success here shows that they are looked for only
// when a wheel needs them.
TEST_F(WheelDimensions, AllAtOneHundredOnAFreshBindingWritesNothingAndNeedsNoController) {
    bind({.controllers = vornsim::WheelControllers::none});
    const std::vector<std::uint8_t> before = game->memory();
    ASSERT_TRUE(apply_stance(binding, StanceSettings{}, message)) << message;
    EXPECT_TRUE(game->memory() == before);
    EXPECT_EQ(collision_calls(), 0u);
    EXPECT_EQ(game->routine_calls(rvas::kRefreshWheelContact), 0u);
    const DimensionCounters c = snapshot_dimension_counters();
    // The run still counts its check. Only the writes, refusals and collision updates stay at 0,
    // which the sum on the next line shows for all three at once.
    EXPECT_EQ(c.dimension_checks, 1u);
    EXPECT_EQ(c.dimension_writes + c.dimension_invalid + c.collision_updates, 0u);
}

// Calls the scaling step alone, with a hand-made record and no car. Both ends of each range are
// accepted: 75 to 120 for the diameter and 75 to 150 for the width.
TEST_F(WheelDimensions, PercentsAreScaledFromTheBindDimensionsWithinTheirRanges) {
    WheelDimensionRecord record;
    // The first two values scale with the diameter and the third with the width. The fourth is 0
    // here and stays 0 under either percent; only in the auxiliary set, where it is 0.29, can the
    // test see that it follows the diameter.
    record.bind_native = {0.33f, 0.21f, 0.245f, 0.0f};
    record.bind_auxiliary = {0.33f, 0.21f, 0.245f, 0.29f};
    // Each case moves one percent away from 100, so a refusal can only come from that one.
    const struct {
        int diameter, width;
        bool accepted;
    } cases[] = {{74, 100, false}, {75, 100, true}, {120, 100, true}, {121, 100, false},
                 {100, 74, false}, {100, 75, true}, {100, 150, true}, {100, 151, false}};
    for (const auto& c : cases) {
        NativeDimensions native{};
        AuxiliaryDimensions auxiliary{};
        EXPECT_EQ(request_dimensions(record, c.diameter, c.width, native, auxiliary), c.accepted)
            << c.diameter << " " << c.width;
    }
    NativeDimensions native{};
    AuxiliaryDimensions auxiliary{};
    ASSERT_TRUE(request_dimensions(record, 110, 130, native, auxiliary));
    // The factor is formed first and then multiplied, because the checks below want exact equality
    // and another order of the same arithmetic may round differently. With 110 and 130 the factors
    // are 1.1 and 1.3, giving about 0.363, 0.231 and 0.3185.
    const float p = 110 / 100.0f, q = 130 / 100.0f;
    EXPECT_EQ(native, (NativeDimensions{0.33f * p, 0.21f * p, 0.245f * q, 0.0f}));
    // The third auxiliary value follows the width, the others the diameter.
    EXPECT_EQ(auxiliary, (AuxiliaryDimensions{0.33f * p, 0.21f * p, 0.245f * q, 0.29f * p}));
}

// Calls apply_wheel_dimensions directly instead of going through apply_stance, so the refusal and
// its count are those of the wheel step itself.
TEST_F(WheelDimensions, PercentsOutOfRangeAreRefusedBeforeAnyWrite) {
    bind();
    const struct { int diameter, width; } cases[] = {{74, 100}, {121, 100}, {100, 151}};
    for (const auto& c : cases) {
        DimensionRecords r = records();
        // The front pair stays at 100 and only wheels 2 and 3 carry the refused percent, so the
        // check has to reach past the first wheels.
        const WheelPercents diameters = {100, 100, c.diameter, c.diameter};
        const WheelPercents widths = {100, 100, c.width, c.width};
        // Taken anew for each case because the count carries on through the loop. A refusal adds 1
        // for the whole call, even though two wheels are out of range.
        const std::uint32_t invalid = snapshot_dimension_counters().dimension_invalid;
        const std::vector<std::uint8_t> before = game->memory();
        EXPECT_FALSE(apply_wheel_dimensions(make_dimension_routines(game->image().base()),
                                            binding.capture.vehicle, binding.capture.wheel_set,
                                            wheel_pointers(), r, diameters, widths, message));
        EXPECT_EQ(message, "Invalid wheel dimensions/owner");
        EXPECT_EQ(snapshot_dimension_counters().dimension_invalid, invalid + 1);
        EXPECT_TRUE(game->memory() == before);
    }
}

// Changes the front diameter and the rear width in one run, so each pair shows both a changed and
// an unchanged size. The expected values are a front radius of 0.33 x 1.1 = 0.363 and a rear width
// of 0.245 x 1.3 = 0.3185.
TEST_F(WheelDimensions, BiggerAndWiderWheelsFollowInMeshesCollisionAndContact) {
    bind();
    // Only the first car is bound. The twin shares the model's collision cylinders, so a resize
    // made in place instead of on a clone would show up in its report.
    VehicleRef twin = game->create_vehicle();  // the same model
    const vornsim::WheelSizesReport twin_before = game->wheel_sizes(twin);

    ASSERT_TRUE(apply_stance(binding, wheels(110, 100, 100, 130), message)) << message;
    const vornsim::WheelSizesReport r = game->wheel_sizes(ref);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const bool front = i < 2;
        // These products may differ in the last bit from the ones the writer forms, which is why
        // the checks below use EXPECT_FLOAT_EQ and not exact equality.
        const float radius = front ? kBindRadius * 1.1f : kBindRadius;
        const float width = front ? kBindWidth : kBindWidth * 1.3f;
        EXPECT_FLOAT_EQ(r.wheels[i].radius_m, radius);
        EXPECT_FLOAT_EQ(r.wheels[i].width_m, width);
        EXPECT_FLOAT_EQ(r.wheels[i].drawn_width_m, width);
        EXPECT_FLOAT_EQ(r.wheels[i].contact_radius_m, radius);
        EXPECT_FLOAT_EQ(r.wheels[i].cylinder_radius_m, radius);
        EXPECT_FLOAT_EQ(r.wheels[i].cylinder_width_m, width);
        // Owned means the cylinder is this car's clone and no longer the one shared through the
        // model. This is what keeps the resize away from the twin.
        EXPECT_TRUE(r.wheels[i].cylinder_owned);
        EXPECT_EQ(binding.wheels[i].dimensions.refresh_pending, 0);
    }
    // The other car of the model keeps its wheels and still shares the model's cylinders.
    const vornsim::WheelSizesReport twin_after = game->wheel_sizes(twin);
    for (std::size_t i = 0; i < 4; ++i) {
        // Exact equality is right here: nothing may have touched the twin, so there is no rounding
        // to allow for.
        EXPECT_EQ(twin_after.wheels[i].cylinder_radius_m, twin_before.wheels[i].cylinder_radius_m);
        EXPECT_EQ(twin_after.wheels[i].cylinder_width_m, twin_before.wheels[i].cylinder_width_m);
        EXPECT_FALSE(twin_after.wheels[i].cylinder_owned);
        EXPECT_EQ(twin_after.wheels[i].radius_m, kBindRadius);
    }
    const DimensionCounters c = snapshot_dimension_counters();
    EXPECT_EQ(c.dimension_checks, 1u);
    // Each wheel has one size to change, the front ones their radius and the rear ones their
    // width, so all four are written and all four cylinders are cloned and updated. The mesh
    // refresh, the contact refresh and the composite refit happen once per run, not once per
    // wheel.
    EXPECT_EQ(c.dimension_writes, 4u);
    EXPECT_EQ(c.collision_updates, 4u);
    EXPECT_EQ(c.native_mesh_refreshes, 1u);
    // The single mesh refresh goes through two controllers, one for the tires and one for the
    // rims.
    EXPECT_EQ(c.mesh_controllers, 2u);
    EXPECT_EQ(c.contact_refreshes, 1u);
    EXPECT_EQ(c.dimension_invalid, 0u);
    EXPECT_EQ(game->routine_calls(rvas::kCloneCompositePart), 4u);
    EXPECT_EQ(game->collision(ref).refits(), 1u);

    // The same request again: its reads only.
    const std::vector<std::uint8_t> before = game->memory();
    // The sizes already match the request, so this run may read but not write. The write count
    // staying at 4 confirms it beside the memory comparison.
    ASSERT_TRUE(apply_stance(binding, wheels(110, 100, 100, 130), message)) << message;
    EXPECT_TRUE(game->memory() == before);
    EXPECT_EQ(snapshot_dimension_counters().dimension_writes, 4u);
}

// A game whose radii setter rebuilds the wheel's collision part: the lookup made before the
// write names a cylinder no longer in the composite, so the update must look again.
TEST_F(WheelDimensions, ACollisionPartTheRadiiSetterMovedIsTheOneResized) {
    bind();
    game->set_radii_setter_repoints_collision(true);
    // The car is bound once, before the loop, so each pass starts from the sizes and the moved
    // cylinder the last one left. The radii go 0.363, 0.396 and back to 0.33, which covers
    // growing, growing again and returning to the bind size.
    for (const int front : {110, 120, 100}) {
        SCOPED_TRACE(front);
        ASSERT_TRUE(apply_stance(binding, wheels(front, 100, 100, 100), message)) << message;
        const vornsim::WheelSizesReport r = game->wheel_sizes(ref);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(r.wheels[i].radius_m, kBindRadius * static_cast<float>(front) / 100.0f);
            // Compared with the wheel's own radius: had the update resized the cylinder found
            // before the write, the one now in the composite would not follow.
            EXPECT_FLOAT_EQ(r.wheels[i].cylinder_radius_m, r.wheels[i].radius_m);
            EXPECT_FLOAT_EQ(r.wheels[i].cylinder_width_m, kBindWidth);
            EXPECT_TRUE(r.wheels[i].cylinder_owned);
        }
    }
    // The setter's own copy is the wheel's: nothing was ever cloned for the front wheels.
    EXPECT_EQ(game->routine_calls(rvas::kCloneCompositePart), 0u);
}

TEST_F(WheelDimensions, BackToOneHundredRestoresTheBindSizesAndRefreshesContactLast) {
    // Written back by the run, or already back because the Mod Shop fitted the stock wheels:
    // either way the cylinders resized earlier follow.
    for (const bool stock_wheels_fitted : {false, true}) {
        SCOPED_TRACE(stock_wheels_fitted ? "stock wheels fitted" : "written back");
        bind();
        reset_dimension_counters();
        // Both axles change in both dimensions, so every wheel has its own cylinder before the way
        // back begins.
        ASSERT_TRUE(apply_stance(binding, wheels(120, 120, 150, 150), message)) << message;
        // Taken after the first run, so the comparison below covers the return alone: it must
        // reuse the clones and make no new ones.
        const std::size_t clones = game->routine_calls(rvas::kCloneCompositePart);
        // Puts the bind sizes back without the writer's knowledge. Its records still hold the 120
        // and 150 percent sizes, yet the run below must not take this for a foreign resize, and
        // must still bring the cylinders and contact back.
        if (stock_wheels_fitted)
            for (std::size_t i = 0; i < 4; ++i)
                game->resize_wheel(ref, i, {kBindRadius, 0.21f, kBindWidth, 0.0f});
        ASSERT_TRUE(apply_stance(binding, StanceSettings{}, message)) << message;
        const vornsim::WheelSizesReport r = game->wheel_sizes(ref);
        for (std::size_t i = 0; i < 4; ++i) {
            // Exact equality, because 100 percent is a factor of 1 and has to give back the very
            // floats read at bind time.
            EXPECT_EQ(r.wheels[i].radius_m, kBindRadius);
            EXPECT_EQ(r.wheels[i].width_m, kBindWidth);
            EXPECT_EQ(r.wheels[i].contact_radius_m, kBindRadius);
            EXPECT_FLOAT_EQ(r.wheels[i].cylinder_radius_m, kBindRadius);
            EXPECT_TRUE(r.wheels[i].cylinder_owned);  // the clones stay the car's own
            EXPECT_EQ(binding.wheels[i].dimensions.last_native,
                      binding.wheels[i].dimensions.bind_native);
        }
        EXPECT_EQ(game->routine_calls(rvas::kCloneCompositePart), clones);
        // Four cylinder updates on the way out and four on the way back, with one contact refresh
        // for each run. The counts are the same whether the second run wrote the sizes itself or
        // found them restored.
        EXPECT_EQ(snapshot_dimension_counters().collision_updates, 8u);
        EXPECT_EQ(snapshot_dimension_counters().contact_refreshes, 2u);
    }
}

TEST_F(WheelDimensions, AModShopResizeIsRefusedAndNothingChanges) {
    // The Mod Shop's own resize, and a change of the auxiliary dimensions alone.
    const std::function<void()> changes[] = {
        [&] {
            // A radius of 0.36 is neither the bind size nor one the writer wrote, so the record
            // cannot account for it. Compare the stock wheels fitted in the test above, which
            // match the bind sizes and are accepted.
            game->resize_wheel(ref, 2, {0.36f, 0.23f, 0.26f, 0.0f});
        },
        [&] { poke<float>(binding.wheels[2].wheel + 0x1284, 0.36f); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        // A new car for each change. The lambdas capture by reference, so they act on the car
        // bound here and have to run after it.
        bind();
        changes[i]();
        // Refused both when the run would resize that rear wheel and, below, when all is at 100:
        // scaling from the old bind sizes would overwrite what the player fitted.
        expect_refused(wheels(100, 110, 100, 100),
                       "Mod Shop wheel dimensions changed; rebinding required");
        expect_refused(StanceSettings{}, "Mod Shop wheel dimensions changed; rebinding required");
    }
    // Four refusals in all and none of them counted: a changed wheel asks for a new binding and is
    // not an invalid request.
    EXPECT_EQ(snapshot_dimension_counters().dimension_invalid, 0u);
}

TEST_F(WheelDimensions, ControllersMissingDoubledOrNotYetPresentMakeItWait) {
    // The streaming case has to stay last, because the code after the loop goes on with the car of
    // the final pass and lets its streaming finish.
    for (vornsim::WheelControllers controllers :
         {vornsim::WheelControllers::none, vornsim::WheelControllers::two_tires,
          vornsim::WheelControllers::streaming}) {
        SCOPED_TRACE(static_cast<int>(controllers));
        bind({.controllers = controllers});
        // Run twice to show that a refused run leaves nothing behind that would let the next one
        // through.
        for (int run = 0; run < 2; ++run)
            expect_refused(wheels(105, 105, 100, 100),
                           "Waiting for native tire/rim render controllers");
        // Without a change to make, nothing waits for them.
        EXPECT_TRUE(apply_stance(binding, StanceSettings{}, message)) << message;
    }
    // Once the controllers are there, the same binding succeeds without being made again.
    game->finish_render_streaming(ref);
    ASSERT_TRUE(apply_stance(binding, wheels(105, 105, 100, 100), message)) << message;
    EXPECT_FLOAT_EQ(game->wheel_sizes(ref).wheels[0].radius_m, kBindRadius * 1.05f);
    EXPECT_FLOAT_EQ(game->wheel_sizes(ref).wheels[0].drawn_width_m, kBindWidth);
    // Sized already, but the render object is gone: a wheel not at 100 still waits for it.
    const std::uint64_t render_link = binding.capture.vehicle + 0x28;
    // The link is cleared by hand and put back afterwards. The wheels already hold 105 percent, so
    // no size is left to write and the wait comes only from their not being at 100.
    const auto render = peek<std::uint64_t>(render_link);
    poke<std::uint64_t>(render_link, 0);
    expect_refused(wheels(105, 105, 100, 100), "Waiting for native tire/rim render controllers");
    poke<std::uint64_t>(render_link, render);
    // Waiting while the game streams its wheels in is no failure of the wheels.
    EXPECT_EQ(snapshot_dimension_counters().dimension_invalid, 0u);
}

TEST_F(WheelDimensions, ARimIsComparedByItsOwnWidthAndAnEntryOfAnotherTypeMakesItWait) {
    bind({.rear_wheel = {0.33f, 0.21f, 0.245f, 0.2f}});  // rear rims narrower than the tires
    // The rear tires are now 0.245 x 1.2 = 0.294 wide and their rims are narrower. If the rims
    // were compared with the tire width, every later run would see a difference and refresh them
    // again.
    ASSERT_TRUE(apply_stance(binding, wheels(110, 110, 100, 120), message)) << message;
    ASSERT_EQ(snapshot_dimension_counters().native_mesh_refreshes, 1u);
    // The rim controller draws the rear rims at their own width: nothing left to refresh.
    ASSERT_TRUE(apply_stance(binding, wheels(110, 110, 100, 120), message)) << message;
    EXPECT_EQ(snapshot_dimension_counters().native_mesh_refreshes, 1u);
    // The game's own call count agrees with the counter: the second run did not reach the rim
    // routine.
    EXPECT_EQ(game->routine_calls(rvas::kRefreshRimMesh), 1u);

    const std::uint64_t rim = game->render(ref).rim();
    // The controller holds a pointer to an array of 8-byte entry pointers at 0x70, so adding 8
    // picks the second entry.
    const auto entry = peek<std::uint64_t>(peek<std::uint64_t>(rim + 0x70) + 8);
    const auto type = peek<std::uint8_t>(entry + 0x8C);
    // Only the low three bits are replaced by 3 and the upper five are kept; a byte of 0xF9, for
    // example, would become 0xFB. An entry of the wrong type then counts as a missing controller,
    // not as one to be refreshed.
    poke<std::uint8_t>(entry + 0x8C, static_cast<std::uint8_t>((type & ~7) | 3));
    expect_refused(wheels(115, 110, 100, 120), "Waiting for native tire/rim render controllers");
}

TEST_F(WheelDimensions, ContactOwnershipIsCheckedBeforeTheFirstWrite) {
    // What is left to do: a size to write, or only the contact refresh of a run whose refresh
    // faulted (the wheels hold their size already) beside a pose change.
    StanceSettings pose_too = wheels(110, 100, 100, 100);
    // The pose change gives the run something else to write. With every byte compared, the refusal
    // shows that the ownership check comes before the pose is written too, and not only before the
    // sizes.
    pose_too.rear_track_width_mm = 30;
    const struct {
        const char* what;
        bool contact_left;
        StanceSettings settings;
    } left_to_do[] = {
        {"a size to write", false, wheels(110, 100, 100, 100)},
        {"only the contact refresh", true, pose_too},
    };
    // The wheel set's list of suspensions: `count` entries, `slot` holding another car's.
    const struct {
        const char* what;
        std::uint32_t count;
        // Slot 1 replaces an own entry. Slot 4 lies just past the four own ones: with a count of 5
        // the stranger is listed, while with a count of 3 it is out of reach and the fault is the
        // own entry in slot 3 dropping off the end.
        std::size_t slot;
    } listings[] = {
        {"another car's in place of an own one", 4, 1},
        {"another car's listed besides the four own ones", 5, 4},
        {"an own one left out of the list", 3, 4},
    };
    const std::uint64_t stranger = game->objects(game->create_vehicle()).suspensions[0];
    for (const auto& todo : left_to_do) {
        SCOPED_TRACE(todo.what);
        bind();
        if (todo.contact_left) {
            // Makes the unfinished state: the first run writes the sizes and then fails at the
            // contact refresh, so the next one has only that refresh left.
            game->fail_routine(rvas::kRefreshWheelContact, true);
            EXPECT_FALSE(apply_stance(binding, wheels(110, 100, 100, 100), message));
            EXPECT_EQ(message, "Native wheel contact refresh failed");
            game->fail_routine(rvas::kRefreshWheelContact, false);
        }
        // Done after the setup, because the failed contact refresh above is itself counted as
        // invalid and would spoil the count of 3 below.
        reset_dimension_counters();
        const std::uint64_t count = binding.capture.wheel_set + 0x64;
        const std::uint64_t listed = peek<std::uint64_t>(binding.capture.wheel_set + 0x68);
        for (const auto& c : listings) {
            SCOPED_TRACE(c.what);
            const std::uint64_t slot = listed + 8 * c.slot;
            // The old pointer and the count of 4 are put back after each listing, so the next one
            // starts from a whole list and the final run can succeed.
            const std::uint64_t kept = peek<std::uint64_t>(slot);
            poke<std::uint32_t>(count, c.count);
            poke<std::uint64_t>(slot, stranger);
            expect_refused(todo.settings, "Wheel contact/suspension ownership unavailable");
            poke<std::uint32_t>(count, 4);
            poke<std::uint64_t>(slot, kept);
        }
        // One for each of the three listings. Unlike waiting for the controllers, failed contact
        // ownership counts as invalid.
        EXPECT_EQ(snapshot_dimension_counters().dimension_invalid, 3u);
        EXPECT_TRUE(apply_stance(binding, todo.settings, message)) << message;
    }
}

TEST_F(WheelDimensions, RoutineFaultsLeaveWhatTheirTablesSayAndAreFinishedLater) {
    // A faulting routine reports its own failure. One that does nothing returns as if it had
    // worked, and only reading the sizes back can tell.
    enum How { faults, does_nothing };
    const struct {
        std::uint64_t rva;
        How how;
        const char* message;
        // False for whatever fails while the sizes are being set, and for the collision owner,
        // which is looked up before the first write. Mesh, contact, clone, resize and refit
        // failures come after the sizes, which stay written.
        bool dimensions_written;  // all four wheels, counted as written
        // Setter, read-back, mesh and contact failures count as invalid. Collision failures are
        // reported by message only.
        bool counted_invalid;
    } cases[] = {
        {rvas::kSetWheelRadii, faults, "Native dimension setter failed", false, true},
        {rvas::kSetWheelWidth, faults, "Native dimension setter failed", false, true},
        // The radii stay as they were: the read-back sees it before the wheel counts as written.
        {rvas::kSetWheelRadii, does_nothing,
         "Native dimension readback differs from requested dimensions", false, true},
        {rvas::kRefreshTireMesh, faults, "Native tire/rim mesh refresh failed", true, true},
        {rvas::kRefreshRimMesh, faults, "Native tire/rim mesh refresh failed", true, true},
        {rvas::kRefreshWheelContact, faults, "Native wheel contact refresh failed", true, true},
        {rvas::kCloneCompositePart, faults, "Native wheel collision clone failed", true, false},
        {rvas::kSetCylinderRadius, faults, "Native wheel collision resize failed", true, false},
        {rvas::kRefitComposite, faults, "Native wheel collision compound refit failed", true,
         false},
        {rvas::kCollisionOwner, faults, "Owned wheel cylinder collision unavailable", false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        bind();
        reset_dimension_counters();
        const auto inject = [&](bool on) {
            if (c.how == faults)
                game->fail_routine(c.rva, on);
            else
                game->ignore_routine(c.rva, on);
        };
        inject(true);
        EXPECT_FALSE(apply_stance(binding, wheels(110, 110, 120, 120), message));
        EXPECT_EQ(message, c.message);
        // The last wheel's radius stands for the set, and the write count has to agree with it: 4
        // when the sizes went in, 0 when the run stopped before that.
        EXPECT_EQ(game->wheel_sizes(ref).wheels[3].radius_m != kBindRadius, c.dimensions_written);
        const DimensionCounters counted = snapshot_dimension_counters();
        EXPECT_EQ(counted.dimension_writes, c.dimensions_written ? 4u : 0u);
        EXPECT_EQ(counted.dimension_invalid, c.counted_invalid ? 1u : 0u);
        // The same settings are sent again with the routine working. In the cases whose sizes were
        // already written, only the marks kept in the records can tell the run that meshes,
        // cylinders or contact are still behind.
        inject(false);
        // The next run finishes the work: meshes, cylinders and contact in step.
        ASSERT_TRUE(apply_stance(binding, wheels(110, 110, 120, 120), message)) << message;
        for (const vornsim::WheelSizeReport& w : game->wheel_sizes(ref).wheels) {
            EXPECT_FLOAT_EQ(w.radius_m, kBindRadius * 1.1f);
            EXPECT_FLOAT_EQ(w.drawn_width_m, kBindWidth * 1.2f);
            EXPECT_FLOAT_EQ(w.contact_radius_m, kBindRadius * 1.1f);
            EXPECT_FLOAT_EQ(w.cylinder_radius_m, kBindRadius * 1.1f);
            EXPECT_TRUE(w.cylinder_owned);
        }
        for (const WheelBinding& w : binding.wheels) {
            EXPECT_EQ(w.dimensions.refresh_pending, 0);
            EXPECT_EQ(w.dimensions.collision_retry, 0);
        }
    }
}

TEST_F(WheelDimensions, AFailedRefitIsRetriedWhenNothingElseIsLeftToChange) {
    bind();
    // The refit is the last collision step, so by the time it fails all four cylinders have been
    // resized and only the composite is out of date.
    game->fail_routine(rvas::kRefitComposite, true);
    EXPECT_FALSE(apply_stance(binding, wheels(110, 110, 100, 100), message));
    // This mark is what brings the next run back to the refit, since sizes and cylinders already
    // match the request by then.
    for (const WheelBinding& w : binding.wheels) EXPECT_EQ(w.dimensions.collision_retry, 1);
    game->fail_routine(rvas::kRefitComposite, false);
    const std::size_t resizes = game->routine_calls(rvas::kSetCylinderRadius);
    ASSERT_TRUE(apply_stance(binding, wheels(110, 110, 100, 100), message)) << message;
    EXPECT_EQ(game->routine_calls(rvas::kSetCylinderRadius), resizes);  // already that size
    // The call that faulted is not among the refits, so 1 is the retry alone.
    EXPECT_EQ(game->collision(ref).refits(), 1u);
    for (const WheelBinding& w : binding.wheels) EXPECT_EQ(w.dimensions.collision_retry, 0);
}

}  // namespace
}  // namespace rakoda

namespace rakoda {
namespace {

TEST_F(WheelDimensions, FaultsInTheGamesNewObjectsAreRefusalsAndTheModelIsNeverWritten) {
    using vornsim::PageAccess;
    const struct {
        const char* what;
        // A function and not an address, because each case binds a new car and its objects exist
        // only after that.
        std::function<std::uint64_t()> page;
        PageAccess access;
        const char* message;  // nullptr: the change succeeds
    } cases[] = {
        {"render object", [this] { return game->render(ref).address(); }, PageAccess::none,
         "Waiting for native tire/rim render controllers"},
        {"tire controller", [this] { return game->render(ref).tire(); }, PageAccess::none,
         "Waiting for native tire/rim render controllers"},
        {"composite", [this] { return game->collision(ref).objects().composite; }, PageAccess::none,
         "Owned wheel cylinder collision unavailable"},
        {"part array", [this] { return game->collision(ref).objects().parts; },
         PageAccess::read_only, "Native wheel collision clone failed"},
        {"wheel sizes", [this] { return binding.wheels[1].wheel + 0x1290; }, PageAccess::read_only,
         "Native dimension setter failed"},
        // The clone reads the model's cylinder and never writes it.
        {"model archetype",
         [this] {
             // Before the first resize the car's part array still points at the model's shared
             // cylinder, so this entry gives the page of the archetype the clone is made from.
             const vornsim::CollisionObjects& c = game->collision(ref).objects();
             return peek<std::uint64_t>(c.parts + 8 * c.wheel_parts[0]);
         },
         PageAccess::read_only, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bind();
        // Looked up once and kept. After a successful run the part entry names the clone, so a
        // second lookup would lift the protection from the wrong page.
        const std::uint64_t page = c.page();
        game->set_page_access(page, c.access);
        const bool applied = apply_stance(binding, wheels(115, 115, 100, 100), message);
        // Access comes back before anything is checked, because the run below needs to read and
        // write these pages again.
        game->set_page_access(page, PageAccess::read_write);
        EXPECT_EQ(applied, c.message == nullptr);
        if (c.message != nullptr) {
            EXPECT_EQ(message, c.message);
        }
        // Finishes the change after a refusal, and in the archetype case simply repeats one that
        // succeeded. Either way the cylinder ends at 0.33 x 1.15 = 0.3795.
        ASSERT_TRUE(apply_stance(binding, wheels(115, 115, 100, 100), message)) << message;
        EXPECT_FLOAT_EQ(game->wheel_sizes(ref).wheels[0].cylinder_radius_m, kBindRadius * 1.15f);
    }
    // Every car of the model still shares cylinders of the bind size.
    const VehicleRef fresh = game->create_vehicle();
    // This car is created after all the cases, so a single write to the shared cylinder would show
    // here as a radius other than 0.33.
    for (const vornsim::WheelSizeReport& w : game->wheel_sizes(fresh).wheels)
        EXPECT_FLOAT_EQ(w.cylinder_radius_m, kBindRadius);
}

}  // namespace
}  // namespace rakoda

namespace rakoda {
namespace {

// A fault after the sizes went back to the bind ones but before the meshes followed: the next
// run at 100 writes nothing, yet the tires must still be drawn at their own size.
TEST_F(WheelDimensions, MeshesLeftBehindByAFaultOnTheWayBackAreRefreshedAtOneHundred) {
    // These three run after the sizes are written, so a fault in one of them leaves the wheels at
    // their bind sizes with later steps undone.
    const std::uint64_t faults[] = {rvas::kRefreshTireMesh, rvas::kSetCylinderRadius,
                                    rvas::kRefitComposite};
    for (const std::uint64_t rva : faults) {
        SCOPED_TRACE(rva);
        bind();
        // One percent is the smallest step there is: the rear width goes from 0.245 to 0.24255,
        // and the meshes have to follow a difference even this small.
        ASSERT_TRUE(apply_stance(binding, wheels(100, 100, 100, 99), message)) << message;
        game->fail_routine(rva, true);
        EXPECT_FALSE(apply_stance(binding, StanceSettings{}, message));
        // The width is back in spite of the failed run. From here on, comparing the wheel with the
        // request finds nothing to do.
        EXPECT_EQ(game->wheel_sizes(ref).wheels[3].width_m, kBindWidth);
        game->fail_routine(rva, false);
        // Only the marks left by the failed run can lead this one to the meshes and cylinders.
        // Without them it would succeed and leave the tires drawn at the 99 percent width.
        ASSERT_TRUE(apply_stance(binding, StanceSettings{}, message)) << message;
        for (const vornsim::WheelSizeReport& w : game->wheel_sizes(ref).wheels) {
            EXPECT_EQ(w.width_m, kBindWidth);
            EXPECT_FLOAT_EQ(w.drawn_width_m, kBindWidth);
            EXPECT_FLOAT_EQ(w.cylinder_width_m, kBindWidth);
        }
    }
}

}  // namespace
}  // namespace rakoda
