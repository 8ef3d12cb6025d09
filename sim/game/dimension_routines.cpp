/*
 * Runs the simulated game's wheel-dimension routines: a relative address picks a case, and the
 * argument registers name the object to change. Objects arrive as bare addresses, so cases that
 * need the whole vehicle first search the world for the one holding that address. An argument
 * keeps its position in either register set, so the radii after the address in word[0] are real[1]
 * and real[2]. The resize at the end takes the vehicle directly and skips this dispatch.
 */
#include "sim/game/dimension_routines.h"

#include <algorithm>

#include "sim/game/render_object.h"
#include "sim/game/sim_image.h"
#include "sim/game/wheel_sizes.h"

namespace vornsim {
namespace {

std::vector<std::uint64_t> wheels_of(const SimVehicle& v) {
    std::vector<std::uint64_t> wheels;
    for (std::size_t i = 0; i < v.wheel_set.size(); ++i) wheels.push_back(v.wheel_set.wheel(i));
    return wheels;
}

// The member pointer lets one search match either the holder or the owner address. Vehicles
// without collision are passed over before their objects are read, and the final dereference
// relies on the fault not returning.
SimVehicle& with_collision(VehicleWorld& world, std::uint64_t CollisionObjects::*field,
                           std::uint64_t address) {
    SimVehicle* v = world.find_if([&](const SimVehicle& c) {
        return c.collision && c.collision->objects().*field == address;
    });
    if (v == nullptr) os::raise_access_fault();
    return *v;
}

void refresh_vehicle_mesh(VehicleWorld& world, std::uint64_t controller, std::uint64_t render,
                          bool rim) {
    const auto owner = peek<std::uint64_t>(render + render_field::kOwner);
    const SimVehicle* v =
        world.find_if([&](const SimVehicle& c) { return c.objects.vehicle == owner; });
    // Finding the owner is not enough: the address must also be that vehicle's current render
    // object, so a stale one faults.
    if (v == nullptr || !v->render || v->render->address() != render) os::raise_access_fault();
    refresh_mesh(world.image_base(), controller, render, wheels_of(*v), rim);
}

// The wheel's collision part moves to a copy of its cylinder: the radii setter's quirk.
void repoint_collision(VehicleWorld& world, std::uint64_t wheel) {
    const auto index_in = [wheel](const SimVehicle& v) {
        const auto& wheels = v.objects.wheels;
        // A wheel that is not found gives wheels.size(), which the search below takes as no match.
        return static_cast<std::size_t>(std::find(wheels.begin(), wheels.end(), wheel) -
                                        wheels.begin());
    };
    SimVehicle* v = world.find_if(
        [&](const SimVehicle& c) { return c.collision && index_in(c) < c.objects.wheels.size(); });
    // No match is ignored here, so the radii can be set on a wheel whose vehicle has no collision.
    if (v != nullptr) v->collision->repoint_wheel_part(index_in(*v));
}

}  // namespace

std::uint64_t run_dimension_routine(VehicleWorld& world, const GameQuirks& quirks,
                                    std::uint64_t rva, const os::RoutineArgs& args) {
    const std::uint64_t a = args.word[0];
    switch (rva) {
        case game_rva::kSetWheelRadii:
            set_wheel_radii(a, args.real[1], args.real[2]);
            if (quirks.radii_setter_repoints_collision) repoint_collision(world, a);
            return 0;
        case game_rva::kSetWheelWidth:
            set_wheel_width(a, args.real[1]);
            return 0;
        case game_rva::kRefreshTireMesh:
        case game_rva::kRefreshRimMesh:
            refresh_vehicle_mesh(world, a, args.word[1], rva == game_rva::kRefreshRimMesh);
            return 0;
        case game_rva::kRefreshWheelContact: {
            // Without suspensions no contact is refreshed and the result is 0, whatever the wheel
            // count.
            if (peek<std::int32_t>(a + wheel_set_field::kSuspensionCount) <= 0) return 0;
            const auto count = peek<std::uint32_t>(a + wheel_set_field::kWheelCount);
            const auto wheels = peek<std::uint64_t>(a + wheel_set_field::kWheels);
            for (std::uint32_t i = 0; i < count; ++i)
                refresh_contact(peek<std::uint64_t>(wheels + sizeof(std::uint64_t) * i));
            return 1;
        }
        case game_rva::kCollisionOwner: {
            const SimVehicle* v = world.find_if(
                [&](const SimVehicle& c) { return c.objects.vehicle == a && c.collision; });
            // Zero, not a fault, tells the caller there is no collision owner.
            return v == nullptr ? 0 : v->collision->objects().owner;
        }
        case game_rva::kCloneCompositePart:
            with_collision(world, &CollisionObjects::holder, a)
                .collision->clone_part(static_cast<std::uint32_t>(args.word[1]), quirks.collision);
            return 0;
        case game_rva::kSetCylinderRadius:
            set_cylinder_radius(a, args.real[1]);
            return 0;
        case game_rva::kRefitComposite:
            with_collision(world, &CollisionObjects::owner, a).collision->refit();
            return 0;
        default:
            os::raise_access_fault();
    }
}

void mod_shop_resize(SimVehicle& vehicle, std::size_t wheel, const WheelDimensions& native) {
    mod_shop_resize(vehicle.wheel_set.wheel(wheel), native);
    if (vehicle.render) vehicle.render->redraw(wheels_of(vehicle));
}

}  // namespace vornsim
