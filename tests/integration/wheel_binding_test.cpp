/*
 * Checks how a stance binding is made from a captured vehicle, verified before a write, and
 * recovered once the game has rebuilt or moved the wheels, all against a simulated game. The usual
 * path is to create a vehicle, capture it, bind it, disturb the simulator's memory or the binding,
 * and then look at the result, the message and the memory. A write through apply_stance is refused
 * for the same reasons, and with the same messages, as verify_binding gives. After a refusal over
 * changed wheels, the way back is a fresh capture handed to recover_binding together with the old
 * binding.
 */
#include "geometry/wheel_binding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geometry/observation.h"
#include "geometry/stance_writer.h"
#include "platform/memory.h"
#include "support/sim_world.h"

namespace rakoda {
namespace {

using test::SimWorld;
using vornsim::peek;
using vornsim::poke;
namespace wf = vornsim::wheel_field;
namespace sf = vornsim::suspension_field;

class Binding : public SimWorld {};

TEST_F(Binding, CaptureReadsModelNormalizedPlateAndWheels) {
    const VehicleRef ref = game->create_vehicle({0xABCDEF01u, " rak 42 ", 4});
    VehicleCapture capture;
    ASSERT_TRUE(capture_vehicle(ref, capture));
    // The snapshots are read from the wheel addresses the capture has just found, so the capture
    // has to come first.
    WheelSnapshots snapshots;
    read_wheel_snapshots(capture, snapshots);
    EXPECT_EQ(capture.model, 0xABCDEF01u);
    // " rak 42 " loses its outer spaces and is put in capitals, while the space inside stays.
    EXPECT_EQ(capture.plate, "RAK 42");
    EXPECT_EQ(capture.wheel_count, 4u);
    EXPECT_EQ(capture.vehicle, game->objects(ref).vehicle);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(capture.wheels[i].component_index, 30 + i);
        EXPECT_EQ(capture.wheels[i].wheel, game->objects(ref).wheels[i]);
        EXPECT_TRUE(snapshots[i].readable);
    }
    // Compared as bits: the owner is a pointer, whose low half may read as a NaN.
    EXPECT_EQ(peek<std::uint32_t>(capture.wheels[1].wheel + wf::kOwner), [&] {
        std::uint32_t bits;
        // Copied out of the byte array, because reading it through a cast pointer would break the
        // aliasing rules and perhaps alignment.
        std::memcpy(&bits, snapshots[1].bytes.data() + wf::kOwner, 4);
        return bits;
    }());
}

TEST_F(Binding, CaptureFailsWithoutAnyGameAccessOrAnUnusablePlate) {
    VehicleCapture capture;
    // An empty reference must be turned away before a single read, so the count of read calls has
    // to stand still across the call.
    const std::uint64_t before = platform::read_system_calls();
    EXPECT_FALSE(capture_vehicle(VehicleRef{}, capture));
    EXPECT_EQ(platform::read_system_calls(), before);

    EXPECT_FALSE(capture_vehicle(VehicleRef{0x1234, 0x5678}, capture));  // no such vehicle
    // This vehicle exists, but its plate is nothing but spaces and so has no text left once
    // trimmed. Without a plate there is no identity to compare later.
    const VehicleRef unplated = game->create_vehicle({0x77, "   ", 4});
    EXPECT_FALSE(capture_vehicle(unplated, capture));
    // After three failures the capture still names no vehicle.
    EXPECT_EQ(capture.vehicle, 0u);
}

TEST_F(Binding, BindsFourWheelsWithTheirBindTimeValues) {
    StanceBinding binding;
    const VehicleRef ref = bind_new_vehicle(binding);
    ASSERT_EQ(binding.bound, 1);
    const vornsim::VehicleObjects& o = game->objects(ref);
    for (std::size_t i = 0; i < 4; ++i) {
        const WheelBinding& e = binding.wheels[i];
        EXPECT_EQ(e.suspension, o.suspensions[i]);
        EXPECT_EQ(e.strut, o.struts[i]);
        // The side bit alternates from wheel to wheel: 1 on wheels 0 and 2, 0 on wheels 1 and 3.
        // The table of faults below breaks it in both directions.
        EXPECT_EQ(e.side_bit, i % 2 == 0 ? 1 : 0);
        // Later offsets are measured from bind_x, so it must equal the live X exactly. Nothing has
        // been written yet, so last_x and last_basis start out as the bind values and the applied
        // offset as 0.
        EXPECT_EQ(e.bind_x, game->report(ref).wheels[i].x_m);
        EXPECT_EQ(e.last_x, e.bind_x);
        EXPECT_EQ(e.last_basis, e.bind_basis);
        EXPECT_EQ(e.applied_track_offset, 0.0f);
        EXPECT_EQ(e.dimensions.bind_native[0], 0.33f);
    }
    std::string message;
    EXPECT_TRUE(verify_binding(binding, message)) << message;
}

TEST_F(Binding, VehiclesWithoutFourWheelsAreCapturedButNotBound) {
    // One count below four and one above it, so a check for at least four wheels would not be
    // enough.
    for (std::uint32_t wheels : {3u, 6u}) {
        const VehicleRef ref = game->create_vehicle({0x99, "TRIKE", wheels});
        VehicleCapture capture;
        ASSERT_TRUE(capture_vehicle(ref, capture));
        EXPECT_EQ(capture.wheel_count, wheels);
        EXPECT_EQ(capture.plate, "TRIKE");
        // The count and plate are reported for other layouts, but the wheel entries stay empty, so
        // the count must be looked at before the entries are used.
        EXPECT_EQ(capture.wheels[0].wheel, 0u);
        StanceBinding binding;
        std::string message;
        EXPECT_FALSE(bind_vehicle(capture, binding, message));
        EXPECT_EQ(message, "No supported four-wheel vehicle");
        EXPECT_EQ(binding.bound, 0);
    }
}

// One field of a freshly created vehicle is broken before the bind.
struct BindFault {
    const char* name;
    // Runs between creating the vehicle and capturing it, so the capture already sees the broken
    // field.
    void (*apply)(const vornsim::VehicleObjects&);
    const char* message;
};

TEST_F(Binding, RefusesWheelsThatDoNotBelongOrDoNotMakeSense) {
    const BindFault faults[] = {
        {"shared suspension",
         [](const vornsim::VehicleObjects& o) {
             // Wheel 3 now points to the suspension of wheel 1. Each pointer is fine on its own,
             // so this is found only by comparing the wheels with each other, and it has its own
             // message.
             poke<std::uint64_t>(o.wheels[3] + wf::kSuspension, o.suspensions[1]);
         },
         "Suspension runtime is shared between wheels"},
        {"side bit set on wheel 1",
         [](const vornsim::VehicleObjects& o) { poke<std::uint32_t>(o.wheels[1] + wf::kFlags, 2); },
         "Wheel binding could not be verified"},
        {"side bit clear on wheel 0",
         [](const vornsim::VehicleObjects& o) { poke<std::uint32_t>(o.wheels[0] + wf::kFlags, 0); },
         "Wheel binding could not be verified"},
        {"wheel of another vehicle",
         [](const vornsim::VehicleObjects& o) {
             // A nonzero owner close to the right one: the check has to be for equality with the
             // captured vehicle, not just for a pointer being present.
             poke<std::uint64_t>(o.wheels[2] + wf::kOwner, o.vehicle + 0x10);
         },
         "Wheel binding could not be verified"},
        {"pose capacity",
         [](const vornsim::VehicleObjects& o) {
             poke<std::uint32_t>(o.wheels[0] + wf::kPoseCapacity, 8);
         },
         "Wheel binding could not be verified"},
        {"pose index beyond slots in use",
         [](const vornsim::VehicleObjects& o) {
             poke<std::uint32_t>(o.wheels[0] + wf::kPoseIndex, 3);
         },
         "Wheel binding could not be verified"},
        {"rig state busy",
         [](const vornsim::VehicleObjects& o) {
             // The byte lies in a separate object, so the bind has to follow the wheel's pointer
             // to see it.
             poke<std::uint8_t>(peek<std::uint64_t>(o.wheels[1] + wf::kRigState) + 5, 1);
         },
         "Wheel binding could not be verified"},
        {"NaN height offset",
         [](const vornsim::VehicleObjects& o) { poke<float>(o.suspensions[2] + 0x48, NAN); },
         "Wheel binding could not be verified"},
        {"height offset beyond 1 m",
         [](const vornsim::VehicleObjects& o) { poke<float>(o.suspensions[2] + 0x48, 1.5f); },
         "Wheel binding could not be verified"},
        {"NaN strut base",
         [](const vornsim::VehicleObjects& o) { poke<float>(o.struts[1] + sf::kStrutBase, NAN); },
         "Wheel binding could not be verified"},
        {"infinite height reference",
         [](const vornsim::VehicleObjects& o) {
             // Infinity is not NaN, so a test for NaN alone would let this value through.
             poke<float>(o.suspensions[3] + sf::kReference, INFINITY);
         },
         "Wheel binding could not be verified"},
        {"degenerate basis",
         [](const vornsim::VehicleObjects& o) {
             const std::uint64_t slot = peek<std::uint32_t>(o.wheels[3] + wf::kPoseIndex);
             // The slot's basis is found at kPoseBasis plus the stride times the pose index, so
             // the damage lands in the slot the wheel is using.
             poke<float>(o.wheels[3] + wf::kPoseBasis + wf::kPoseStride * slot, 0.1f);
         },
         "Wheel binding could not be verified"},
        {"rim larger than the tire",
         [](const vornsim::VehicleObjects& o) {
             // The second dimension becomes 0.4, above the 0.33 that a new vehicle has as its
             // first. Both are plausible alone; only their relation is wrong.
             poke<float>(o.wheels[0] + wf::kNativeDimensions + 4, 0.4f);
         },
         "Wheel binding could not be verified"},
    };
    for (const BindFault& f : faults) {
        // A new vehicle for each fault, so that a refusal can come from this fault alone and not
        // from one left by an earlier row.
        const VehicleRef ref = game->create_vehicle();
        f.apply(game->objects(ref));
        VehicleCapture capture;
        // The capture must succeed in spite of the fault: judging the wheels is the work of the
        // bind, not of the capture.
        ASSERT_TRUE(capture_vehicle(ref, capture)) << f.name;
        StanceBinding binding;
        std::string message;
        EXPECT_FALSE(bind_vehicle(capture, binding, message)) << f.name;
        EXPECT_EQ(message, f.message) << f.name;
        EXPECT_EQ(binding.bound, 0) << f.name;
        // A refused bind leaves the binding empty, with no half-filled capture that later code
        // could take for a bound car.
        EXPECT_EQ(binding.capture.vehicle, 0u) << f.name;
    }
}

TEST_F(Binding, VerifyAcceptsTheBindOrLastHeightOnly) {
    StanceBinding binding;
    const VehicleRef ref = bind_new_vehicle(binding);
    std::string message;
    StanceSettings lowered;
    lowered.front_height_mm = -30;
    ASSERT_TRUE(apply_stance(binding, lowered, message)) << message;
    EXPECT_TRUE(verify_binding(binding, message)) << message;

    // The height offset of wheel 0, which the call above has just written. From here on two values
    // are known for it: 0 from the bind, and the one written for -30 mm.
    const std::uint64_t offset = game->objects(ref).suspensions[0] + 0x48;
    poke<float>(offset, 0.0f);  // the game went back to the bind value
    EXPECT_TRUE(verify_binding(binding, message)) << message;
    // Half of 30 mm is neither the bind value nor the written one, so something else has set it,
    // and writing over it would lose that change.
    poke<float>(offset, -0.015f);  // a third value
    EXPECT_FALSE(verify_binding(binding, message));
    EXPECT_EQ(message, "Wheel ownership, rig or suspension changed; geometry operation refused");
}

// One thing about a bound car is no longer what was bound; everything else is as it was.
struct OneChange {
    const char* name;
    // Gets the game and the binding, so that a case can change either side of the comparison.
    std::function<void(vornsim::SimGame&, VehicleRef, StanceBinding&)> apply;
    const char* message;
};

TEST_F(Binding, AnyOneChangedFieldRefusesTheWriteAndLeavesTheGameAlone) {
    const char* const lifetime = "Vehicle lifetime changed; geometry operation refused";
    const char* const ownership =
        "Wheel ownership, rig or suspension changed; geometry operation refused";
    const OneChange changes[] = {
        {"model value",
         [](vornsim::SimGame& g, VehicleRef r, StanceBinding&) {
             // The model is not stored in the vehicle itself but behind the holder it points to,
             // so the change is made there.
             const auto holder =
                 peek<std::uint64_t>(g.objects(r).vehicle + vornsim::vehicle_field::kModelHolder);
             poke<std::uint64_t>(holder + vornsim::vehicle_field::kModel, 0x1E2D3C4Cu);
         },
         lifetime},
        // The game's plate and wheel set are read through its routines; the binding remembering
        // another one is the same difference seen from the other side.
        {"plate",
         [](vornsim::SimGame&, VehicleRef, StanceBinding& b) { b.capture.plate = "RAK 043"; },
         lifetime},
        {"wheel set",
         [](vornsim::SimGame& g, VehicleRef, StanceBinding& b) {
             // Taken from a second real vehicle: the address is readable and holds a proper wheel
             // set, and only its identity is wrong.
             b.capture.wheel_set = g.objects(g.create_vehicle()).wheel_set;
         },
         lifetime},
        {"strut of wheel 2, a twin with the same base",
         [](vornsim::SimGame& g, VehicleRef r, StanceBinding&) {
             const std::uint64_t suspension = g.objects(r).suspensions[2];
             // The twin has the same base value, so comparing the base alone would find no
             // difference. The strut's address has to be compared as well.
             const std::uint64_t twin = suspension + 0x1000;
             poke<float>(twin + sf::kStrutBase,
                         peek<float>(g.objects(r).struts[2] + sf::kStrutBase));
             poke<std::uint64_t>(suspension + sf::kStrut, twin);
         },
         ownership},
        {"infinite strut base",
         [](vornsim::SimGame& g, VehicleRef r, StanceBinding&) {
             poke<float>(g.objects(r).struts[3] + sf::kStrutBase, -INFINITY);
         },
         ownership},
        {"NaN height reference",
         [](vornsim::SimGame& g, VehicleRef r, StanceBinding&) {
             poke<float>(g.objects(r).suspensions[1] + sf::kReference, NAN);
         },
         ownership},
    };
    StanceSettings settings;  // moves every wheel and every suspension
    settings.front_height_mm = -30;
    settings.rear_height_mm = 25;
    settings.rear_track_width_mm = 40;
    for (const OneChange& c : changes) {
        StanceBinding binding;
        const VehicleRef ref = bind_new_vehicle(binding);
        c.apply(*game, ref, binding);
        // Taken after the change and before both calls, so the comparison at the end covers
        // verify_binding and apply_stance together.
        const std::vector<std::uint8_t> before = game->memory();
        std::string message;
        EXPECT_FALSE(verify_binding(binding, message)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_FALSE(apply_stance(binding, settings, message)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_TRUE(game->memory() == before) << c.name;
    }
}

TEST_F(Binding, LoweredSuspensionModeYieldsUntilCleared) {
    StanceBinding binding;
    const VehicleRef ref = bind_new_vehicle(binding);
    game->set_lowered_suspension(ref, true);
    std::string message;
    EXPECT_FALSE(verify_binding(binding, message));
    EXPECT_EQ(message, "Native lowered-suspension mode active; Rakoda yields");
    StanceSettings settings;
    settings.rear_track_width_mm = 20;
    EXPECT_FALSE(apply_stance(binding, settings, message));
    EXPECT_EQ(message, "Native lowered-suspension mode active; Rakoda yields");
    game->set_lowered_suspension(ref, false);
    // The same binding works again once the mode is cleared, without a new bind or a recovery:
    // yielding does not spoil it.
    EXPECT_TRUE(apply_stance(binding, settings, message)) << message;
}

// Bit 0 of the wheel set's flags is the lowered mode; the game's other bits are its own, and a
// write goes ahead under each of them. The Loftra step's own read of the mode agrees.
TEST_F(Binding, OnlyBitZeroOfTheWheelSetFlagsIsTheLoweredMode) {
    StanceBinding binding;
    const VehicleRef ref = bind_new_vehicle(binding);
    const std::uint64_t flags = game->objects(ref).wheel_set + vornsim::wheel_set_field::kFlags;
    std::string message;
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
        SCOPED_TRACE(bit);
        // Overwrites the whole word, so exactly one bit is set in each round and the bit of the
        // round before is gone.
        poke<std::uint32_t>(flags, 1u << bit);
        StanceSettings settings;
        // Each round asks for another track, from 20 mm at bit 0 to 175 mm at bit 31. With one
        // fixed value, the second accepted write would leave the wheel where it was and the check
        // that X moved would fail.
        settings.rear_track_width_mm = 20 + 5 * static_cast<std::int32_t>(bit);
        const std::vector<std::uint8_t> before = game->memory();
        // Wheel 2 belongs to the rear pair, the one whose track the settings change.
        const float x = game->report(ref).wheels[2].x_m;
        const bool applied = apply_stance(binding, settings, message);
        EXPECT_EQ(read_lowered_mode(binding), bit == 0);
        if (bit == 0) {
            EXPECT_FALSE(applied);
            EXPECT_EQ(message, "Native lowered-suspension mode active; Rakoda yields");
            EXPECT_TRUE(game->memory() == before);
        } else {
            EXPECT_TRUE(applied) << message;
            EXPECT_NE(game->report(ref).wheels[2].x_m, x);
        }
    }
}

TEST_F(Binding, VerifyNoticesAVehicleThatIsGoneOrReplaced) {
    StanceBinding binding;
    const VehicleRef ref = bind_new_vehicle(binding);
    std::string message;
    // The reference still resolves, but to a car with another plate, so a reference that works
    // does not prove that it is the car that was bound.
    game->reuse_reference(ref, {0x1E2D3C4Bu, "OTHER 1", 4});
    EXPECT_FALSE(verify_binding(binding, message));
    EXPECT_EQ(message, "Vehicle lifetime changed; geometry operation refused");
    // The same objects, but the wheel set counts three wheels now.
    StanceBinding same;
    const VehicleRef trike = bind_new_vehicle(same);
    vornsim::poke<std::uint32_t>(
        game->objects(trike).wheel_set + vornsim::wheel_set_field::kWheelCount, 3);
    EXPECT_FALSE(verify_binding(same, message));
    EXPECT_EQ(message, "Vehicle lifetime changed; geometry operation refused");
    // Now the reference leads to no vehicle at all, and the answer is the same as for a replaced
    // one.
    game->delete_vehicle(ref);
    EXPECT_FALSE(verify_binding(binding, message));
    EXPECT_EQ(message, "Vehicle lifetime changed; geometry operation refused");
    // A binding that was never made is refused with the same message, so callers need no separate
    // check for an empty one.
    EXPECT_FALSE(verify_binding(StanceBinding{}, message));
    EXPECT_EQ(message, "Vehicle lifetime changed; geometry operation refused");
}

TEST_F(Binding, RebuiltWheelsRecoverWithTheirBindTimeValues) {
    StanceBinding binding;
    const VehicleRef ref = bind_new_vehicle(binding);
    // Kept aside because recover_binding changes the binding in place, and the checks below need
    // the values of the first bind.
    const StanceBinding at_bind = binding;
    StanceSettings settings;
    settings.front_track_width_mm = 100;
    settings.rear_camber_tenths = -20;
    settings.front_height_mm = 40;
    std::string message;
    ASSERT_TRUE(apply_stance(binding, settings, message)) << message;

    game->rebuild_wheels(ref);
    // The old binding still holds the addresses of the wheels from before the rebuild, so the
    // write must be refused until recovery has replaced them.
    EXPECT_FALSE(apply_stance(binding, settings, message));
    EXPECT_EQ(message, "Wheel ownership, rig or suspension changed; geometry operation refused");

    VehicleCapture capture;
    ASSERT_TRUE(capture_vehicle(ref, capture));
    // Recovery takes the addresses from the new capture but the bind values from the old binding.
    // Binding afresh could take a stance already applied for the stock one, and zero settings
    // would then no longer undo it.
    ASSERT_TRUE(recover_binding(binding, capture, message)) << message;
    for (std::size_t i = 0; i < 4; ++i) {
        const WheelBinding& e = binding.wheels[i];
        EXPECT_EQ(e.wheel, game->objects(ref).wheels[i]);
        EXPECT_EQ(e.bind_x, at_bind.wheels[i].bind_x) << i;
        EXPECT_EQ(e.bind_basis, at_bind.wheels[i].bind_basis) << i;
        EXPECT_EQ(e.bind_height_offset, at_bind.wheels[i].bind_height_offset) << i;
    }
    // 100 mm of front track is 50 mm for each wheel, negative on wheel 0. The offset survives the
    // recovery, so the wheel is still known to stand 0.05 m away from bind_x.
    EXPECT_FLOAT_EQ(binding.wheels[0].applied_track_offset, -0.05f);

    // Back to zero returns to the values of the first bind, not of the rebuilt wheels.
    ASSERT_TRUE(apply_stance(binding, StanceSettings{}, message)) << message;
    const vornsim::VehicleReport report = game->report(ref);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(report.wheels[i].x_m, at_bind.wheels[i].bind_x) << i;
        EXPECT_NEAR(report.wheels[i].roll_deg, 0.0f, 1e-5) << i;
        // The height must be exactly 0 again, while X and roll are allowed a little rounding.
        EXPECT_EQ(report.wheels[i].height_offset_m, 0.0f) << i;
    }
}

// A recovery candidate: the bound car's fresh capture after something happened to the car.
struct Candidate {
    const char* name;
    // Returns void because ASSERT_TRUE can only be used in a function that does. If one fails, it
    // leaves just this function, not the test.
    std::function<void(vornsim::SimGame&, VehicleRef, VehicleCapture&)> make;
};

TEST_F(Binding, RecoveryRefusesAReplacedIdentityOrAnUnknownOverride) {
    const Candidate identities[] = {
        {"reference reused for another plate",
         [](vornsim::SimGame& g, VehicleRef r, VehicleCapture& c) {
             // Same reference and same model as the bound car, so the plate alone has to give the
             // replacement away.
             g.reuse_reference(r, {0x51, "NEW 2", 4});
             ASSERT_TRUE(capture_vehicle(r, c));
         }},
        {"same vehicle under another reference",
         [](vornsim::SimGame&, VehicleRef r, VehicleCapture& c) {
             ASSERT_TRUE(capture_vehicle(r, c));
             // Everything in the capture is right except the reference, which therefore counts as
             // part of the identity too.
             c.ref.second += 1;
         }},
    };
    const Candidate overrides[] = {
        {"basis the game turned itself",
         [](vornsim::SimGame& g, VehicleRef r, VehicleCapture& c) {
             // The settings in use change only the front track, so nothing of ours explains a
             // turned basis on wheel 2: it matches neither the bind nor the last write.
             g.turn_wheel_basis(r, 2, 3.0f);
             ASSERT_TRUE(capture_vehicle(r, c));
         }},
    };
    const auto refuses = [this](const Candidate& candidate, const char* expected) {
        StanceBinding binding;
        const VehicleRef ref = bind_new_vehicle(binding, {0x51, "OLD 1", 4});
        StanceSettings settings;
        settings.front_track_width_mm = 60;
        std::string message;
        // A stance is applied first, so that the binding holds a nonzero offset and a last X that
        // a refused recovery could damage.
        ASSERT_TRUE(apply_stance(binding, settings, message)) << message;
        const StanceBinding before = binding;
        VehicleCapture capture;
        candidate.make(*game, ref, capture);
        // Taken after the candidate is made, as making it may itself change the game's memory.
        const std::vector<std::uint8_t> memory = game->memory();
        EXPECT_FALSE(recover_binding(binding, capture, message)) << candidate.name;
        EXPECT_EQ(message, expected) << candidate.name;
        EXPECT_TRUE(game->memory() == memory) << candidate.name;
        // A refusal must leave the binding as it was, old addresses and offsets included, so that
        // recovery can be tried again later with another capture.
        EXPECT_TRUE(binding.capture.ref == before.capture.ref) << candidate.name;
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(binding.wheels[i].wheel, before.wheels[i].wheel) << candidate.name;
            EXPECT_EQ(binding.wheels[i].last_x, before.wheels[i].last_x) << candidate.name;
            EXPECT_EQ(binding.wheels[i].applied_track_offset, before.wheels[i].applied_track_offset)
                << candidate.name;
        }
    };
    for (const Candidate& c : identities) refuses(c, "Cannot recover a replaced vehicle identity");
    for (const Candidate& c : overrides)
        refuses(c, "Unknown live suspension/orientation override; recovery deferred");
}

// On the pose slot we wrote, an X the game moved is still measured from our bind X with the
// offset we applied; a wheel the game moved to another slot is not one whose pose we wrote, so
// its basis and X there, whatever they are, become its bind values.
TEST_F(Binding, RecoveryCarriesPoseValuesOnlyOnTheSlotItWrote) {
    StanceBinding binding;
    const VehicleRef ref = bind_new_vehicle(binding);
    const StanceBinding at_bind = binding;
    StanceSettings settings;
    settings.front_track_width_mm = 100;
    settings.front_camber_tenths = -20;
    settings.front_height_mm = 15;
    std::string message;
    ASSERT_TRUE(apply_stance(binding, settings, message)) << message;

    const vornsim::VehicleObjects& o = game->objects(ref);
    // The write had put wheel 0 at bind_x - 0.05; now it stands at bind_x - 0.03, which is neither
    // the bind value nor the last one written.
    poke<float>(vornsim::pose_translation(o.wheels[0]), at_bind.wheels[0].bind_x - 0.03f);
    const std::uint64_t wheel = o.wheels[1];
    poke<std::uint32_t>(wheel + wf::kPoseIndex, 0);  // built with the bind basis and X 0
    // Slot 0 starts right at the field's offset, so no stride is added. The X of 0.7 is far from
    // the one bound, which shows below where the new bind value came from.
    poke<float>(wheel + wf::kPoseTranslation, 0.7f);
    game->turn_wheel_basis(ref, 1, 3.0f);  // the slot's basis is neither bound nor written
    Basis slot_basis;
    // Read after the turn, as this is the basis recovery has to adopt. The simulator's addresses
    // are real addresses in this process, so a plain copy works.
    std::memcpy(slot_basis.data(), reinterpret_cast<const void*>(wheel + wf::kPoseBasis),
                sizeof(slot_basis));
    EXPECT_FALSE(apply_stance(binding, settings, message));
    EXPECT_EQ(message, "Wheel ownership, rig or suspension changed; geometry operation refused");

    VehicleCapture capture;
    ASSERT_TRUE(capture_vehicle(ref, capture));
    ASSERT_TRUE(recover_binding(binding, capture, message)) << message;
    // The 20 mm that the game moved the wheel does not get into bind_x; if it did, zero settings
    // would return to the wrong place.
    EXPECT_EQ(binding.wheels[0].bind_x, at_bind.wheels[0].bind_x);
    EXPECT_EQ(binding.wheels[0].applied_track_offset, -0.05f);
    const WheelBinding& moved = binding.wheels[1];
    EXPECT_EQ(moved.translation_address, wheel + wf::kPoseTranslation);
    EXPECT_EQ(moved.bind_basis, slot_basis);
    EXPECT_EQ(moved.bind_x, 0.7f);
    // No offset of ours is in this slot. Had the old one been kept, the new X of 0.7 would be
    // taken as already shifted.
    EXPECT_EQ(moved.applied_track_offset, 0.0f);
}

TEST_F(Binding, NativeHeightReferenceIsThePairMeanInMillimetres) {
    StanceBinding binding;
    const VehicleRef ref = bind_new_vehicle(binding);
    const vornsim::VehicleObjects& o = game->objects(ref);
    std::int32_t front = 0, rear = 0;
    std::string message;
    ASSERT_TRUE(read_native_height_reference(binding, front, rear, message)) << message;
    EXPECT_EQ(front, 15);
    EXPECT_EQ(rear, 20);

    // The field at 0x4C holds the height reference in metres. Half the sum of a pair, in
    // millimetres, is the sum times 500: (0.1 + 0.1) * 500 = 100.
    poke<float>(o.suspensions[0] + 0x4C, 0.1f);
    poke<float>(o.suspensions[1] + 0x4C, 0.1f);
    poke<float>(o.suspensions[2] + 0x4C, 0.0f);
    // The rear pair differs by 1 mm here and is still accepted, so small differences between left
    // and right are averaged.
    poke<float>(o.suspensions[3] + 0x4C, 0.001f);
    ASSERT_TRUE(read_native_height_reference(binding, front, rear, message)) << message;
    EXPECT_EQ(front, 100);
    EXPECT_EQ(rear, 1);  // 0.5 mm and a little: 0.001f is 0.0010000000475

    // Exactly on a half: 0.0625 is 2^-4, so (0.0625 + 0.0625) * 500 = 62.5 with nothing lost.
    // Half away from zero gives 63 and -63; half up would give -62, half to even 62 and -62.
    for (std::size_t i = 0; i < 4; ++i)
        poke<float>(o.suspensions[i] + 0x4C, i < 2 ? 0.0625f : -0.0625f);
    ASSERT_TRUE(read_native_height_reference(binding, front, rear, message)) << message;
    EXPECT_EQ(front, 63);
    EXPECT_EQ(rear, -63);

    // Wheel 2 still holds -0.0625, so the pair is now 65 mm apart and a mean would describe
    // neither side.
    poke<float>(o.suspensions[3] + 0x4C, 0.0025f);
    EXPECT_FALSE(read_native_height_reference(binding, front, rear, message));
    EXPECT_EQ(message, "Native left/right height references differ");
    // Comparisons with NaN are false, so a test for too large a difference would not catch it; it
    // needs its own check and has its own message.
    poke<float>(o.suspensions[3] + 0x4C, NAN);
    EXPECT_FALSE(read_native_height_reference(binding, front, rear, message));
    EXPECT_EQ(message, "Native height reference unavailable");
    EXPECT_FALSE(read_native_height_reference(StanceBinding{}, front, rear, message));
    EXPECT_EQ(message, "No suspension binding");
}

}  // namespace
}  // namespace rakoda
