/*
 * Puts a simulated vehicle through the plugin's capture and binding, and copies the raw memory of
 * a vehicle's objects so that two copies can be compared byte for byte.
 */
#include "support/sim_world.h"

#include <cstring>

namespace rakoda::test {

VehicleRef SimWorld::bind_new_vehicle(StanceBinding& binding, const vornsim::VehicleDesign& design) {
    const VehicleRef ref = game->create_vehicle(design);
    VehicleCapture capture;
    std::string message;
    // A failed step is recorded but does not stop the test, and the reference is returned all the
    // same.
    EXPECT_TRUE(capture_vehicle(ref, capture));
    EXPECT_TRUE(bind_vehicle(capture, binding, message)) << message;
    return ref;
}

std::vector<std::uint8_t> SimWorld::vehicle_bytes(VehicleRef ref) const {
    const vornsim::VehicleObjects& o = game->objects(ref);
    std::vector<std::uint8_t> bytes;
    const auto append = [&bytes](std::uint64_t address, std::size_t size) {
        // The simulated game's objects live in this process, so their addresses are read directly
        // as pointers.
        const auto* p = reinterpret_cast<const std::uint8_t*>(address);
        bytes.insert(bytes.end(), p, p + size);
    };
    append(o.vehicle, vornsim::page_size());
    append(o.wheel_set, vornsim::page_size());
    for (std::uint64_t w : o.wheels) append(w, vornsim::wheel_field::kObjectSize);
    for (std::uint64_t u : o.suspensions) append(u, vornsim::page_size());
    return bytes;
}

}  // namespace rakoda::test
