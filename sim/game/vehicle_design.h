#pragma once
// What the game builds a vehicle from, and the addresses of what it built.

#include <cstdint>
#include <string>
#include <vector>

namespace vornsim {

// Which wheel controllers the vehicle's render object holds.
enum class WheelControllers {
    tire_and_rim,  // one of each, as the game builds a car
    none,          // neither, as for a vehicle whose wheels are not drawn by controllers
    two_tires,     // a second live tire controller beside the first
    streaming,     // both present but not yet live, until the game finishes streaming them in
};

struct VehicleDesign {
    std::uint64_t model = 0x1E2D3C4Bu;
    std::string plate = "RAK 042";  // raw, as the game holds it (at most 8 bytes used)
    std::uint32_t wheel_count = 4;
    WheelControllers controllers = WheelControllers::tire_and_rim;
};

// Addresses of one vehicle's game objects, for tests that reach behind the plugin's back.
struct VehicleObjects {
    std::uint64_t vehicle = 0;
    std::uint64_t wheel_set = 0;
    std::vector<std::uint64_t> wheels;
    std::vector<std::uint64_t> suspensions;
    std::vector<std::uint64_t> struts;
};

}  // namespace vornsim
