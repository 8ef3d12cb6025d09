// Adjacent fields of one game object come in one guarded read, and one collision lookup serves
// a whole run: a short read at any one of those fields must still refuse with that field's
// message and leave every byte alone, and one beside the fields must change nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/stance_writer.h"
#include "sim/game/render_object.h"
#include "sim/game/sim_image.h"
#include "sim/game/wheel_collision.h"
#include "sim/os/short_reads.h"
#include "support/sim_world.h"

namespace rakoda {
namespace {

using vornsim::peek;
namespace rf = vornsim::render_field;
namespace cf = vornsim::collision_field;

// Refusal expected when a guarded read on the render side falls short: the controllers, their
// wheel list and slots, and the component groups.
constexpr const char* kWaiting = "Waiting for native tire/rim render controllers";
// Refusal expected when the short read lies in the collision data, from the holder and composite
// down to a wheel's own key and cylinder.
constexpr const char* kNoCollision = "Owned wheel cylinder collision unavailable";

class CombinedReads : public test::SimWorld {};

// The address is a function rather than a number because the game is rebuilt for each case, so
// where a field lies is known only once that case's car is bound.
struct Case {
    const char* field;
    std::function<std::uint64_t(vornsim::SimGame&, VehicleRef)> address;
    const char* message;  // empty: the run succeeds
};

std::uint64_t tire(vornsim::SimGame& g, VehicleRef r) {
    return g.render(r).tire();
}
// Two pointers are followed: the render object holds the address of an array of 8-byte group
// pointers, and entry `index` of that array is the group. Index 1 therefore reads 8 bytes into the
// array.
std::uint64_t group(vornsim::SimGame& g, VehicleRef r, std::size_t index) {
    return peek<std::uint64_t>(peek<std::uint64_t>(g.render(r).address() + rf::kGroups) +
                               8 * index);
}
const vornsim::CollisionObjects& collision(vornsim::SimGame& g, VehicleRef r) {
    return g.collision(r).objects();
}

// Each case applies a stance once, marks one address as short and applies the same stance again.
// Cases with an empty message mark bytes next to the wanted fields. They must still succeed, which
// shows that a combined read takes in no more than it needs.
TEST_F(CombinedReads, AShortReadAtOneFieldRefusesAsThatFieldAlwaysDid) {
    const std::vector<Case> cases = {
        {"controller type", [](auto& g, auto r) { return tire(g, r); }, kWaiting},
        {"controller order", [](auto& g, auto r) { return tire(g, r) + rf::kComponentOrder; },
         kWaiting},
        {"between a controller's order and its wheel list",
         [](auto& g, auto r) { return tire(g, r) + rf::kComponentOrder + 8; }, ""},
        {"past a plain component's order",
         [](auto& g, auto r) {
             // A plain component of group 0, unlike the tire controller above: the bytes after its
             // order must not be needed either.
             return peek<std::uint64_t>(group(g, r, 0) + rf::kGroupComponents) +
                    rf::kComponentOrder + 8;
         },
         ""},
        {"controller wheel list",
         [](auto& g, auto r) { return tire(g, r) + rf::kControllerWheels; }, kWaiting},
        {"controller slot count",
         [](auto& g, auto r) { return tire(g, r) + rf::kControllerSlotCount; }, kWaiting},
        {"controller slots", [](auto& g, auto r) { return tire(g, r) + rf::kControllerSlots; },
         kWaiting},
        {"wheel list count",
         [](auto& g, auto r) {
             return peek<std::uint64_t>(tire(g, r) + rf::kControllerWheels) + 4;
         },
         kWaiting},
        {"third wheel entry",
         [](auto& g, auto r) {
             // Entries start 8 bytes into the list and take 8 bytes each, so the third one, index
             // 2, lies at 8 + 2 * 8 = 24.
             return peek<std::uint64_t>(tire(g, r) + rf::kControllerWheels) + 8 + 16;
         },
         kWaiting},
        {"fourth slot's rim radius",
         [](auto& g, auto r) {
             // Slots are 16 bytes apart, so the fourth starts at 3 * 16 = 48 and its rim radius
             // lies at 48 + 12 = 60. A read of four slots that stopped early would miss just this
             // end.
             return peek<std::uint64_t>(tire(g, r) + rf::kControllerSlots) + 3 * 16 + 0xC;
         },
         kWaiting},
        {"group component count",
         [](auto& g, auto r) { return group(g, r, 1) + rf::kGroupComponentCount; }, kWaiting},
        {"second component of a group",
         [](auto& g, auto r) { return group(g, r, 1) + rf::kGroupComponents + 8; }, kWaiting},
        {"past a group's last component",
         [](auto& g, auto r) {
             // The count comes from the group itself, so the address is the first byte after its
             // last 8-byte component pointer, however many the group holds.
             const auto count = peek<std::uint32_t>(group(g, r, 0) + rf::kGroupComponentCount);
             return group(g, r, 0) + rf::kGroupComponents + 8 * count;
         },
         ""},
        {"holder owner", [](auto& g, auto r) { return collision(g, r).holder + cf::kHolderOwner; },
         kNoCollision},
        {"holder composite",
         [](auto& g, auto r) { return collision(g, r).holder + cf::kHolderComposite; },
         kNoCollision},
        {"holder keys", [](auto& g, auto r) { return collision(g, r).holder + cf::kHolderKeys; },
         kNoCollision},
        {"composite kind",
         [](auto& g, auto r) { return collision(g, r).composite + cf::kCompositeKind; },
         kNoCollision},
        {"composite parts",
         [](auto& g, auto r) { return collision(g, r).composite + cf::kCompositeParts; },
         kNoCollision},
        {"composite part count",
         [](auto& g, auto r) { return collision(g, r).composite + cf::kCompositePartCount; },
         kNoCollision},
        {"archetype entry of wheel 2",
         [](auto& g, auto r) {
             // The wheel holds a 16-bit key that picks its entry in the archetype table, so the
             // address depends on this car's wheel and not on a fixed index.
             const auto key = peek<std::uint16_t>(g.objects(r).wheels[2] + 0x11A8);
             return collision(g, r).archetype_table + cf::kArchetypeFirst +
                    cf::kArchetypeStride * key;
         },
         kNoCollision},
        {"collision key of wheel 1",
         [](auto& g, auto r) { return g.objects(r).wheels[1] + 0x11A8; }, kNoCollision},
        {"half width of wheel 3's cylinder",
         [](auto& g, auto r) {
             // `wheel_parts[3]` is the wheel's index in the array of part pointers; the half width
             // is a field of the cylinder that pointer leads to.
             const vornsim::CollisionObjects& c = collision(g, r);
             return peek<std::uint64_t>(c.parts + 8 * c.wheel_parts[3]) + cf::kCylinderHalfWidth;
         },
         kNoCollision},
    };
    // One diameter and one width change, on different axles, so that both kinds of wheel resize
    // are part of the stance under test.
    StanceSettings bigger;
    bigger.front_wheel_diameter_percent = 110;
    bigger.rear_wheel_width_percent = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Reset first, since assigning the new game directly would construct it while the old one
        // was still alive.
        game.reset();  // a fresh game per case
        game = std::make_unique<vornsim::SimGame>(host);
        StanceBinding binding;
        const VehicleRef ref = bind_new_vehicle(binding);
        std::string message;
        // This apply must succeed with no short read marked. It brings the car to the wanted
        // sizes, so the second apply finds them already in place.
        ASSERT_TRUE(apply_stance(binding, bigger, message)) << message;
        // Taken after the first apply. The second asks for the same stance, so memory must equal
        // this copy whether it succeeds or refuses, and one comparison serves both kinds of case.
        const std::vector<std::uint8_t> before = game->memory();

        vornsim::os::mark_short_read(c.address(*game, ref));
        message.clear();
        const bool applied = apply_stance(binding, bigger, message);
        // Cleared before the checks, so the mark cannot reach the memory comparison or the next
        // case's game.
        vornsim::os::clear_short_reads();
        // An empty expected message stands for success, and then the message must have stayed
        // empty as well.
        EXPECT_EQ(applied, *c.message == '\0');
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(game->memory() == before);
    }
}

}  // namespace
}  // namespace rakoda
