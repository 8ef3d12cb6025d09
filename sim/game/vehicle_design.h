#pragma once
// What the game builds a vehicle from, and the addresses of what it built. The defaults make a
// plain car; every other field is something the game varies between its models and that a plugin
// must read rather than assume.

#include <array>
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
    // Lateral distance of the wheels from the centre, metres.
    float front_half_track_m = 0.78f;
    float rear_half_track_m = 0.80f;
    // Built into every wheel's pose basis, mirrored between the sides: camber turns about the
    // axis the stance camber turns about; toe turns the basis's first two rows into each other,
    // so that the two turns do not commute.
    float camber_deg = 0.0f;
    float toe_deg = 0.0f;
    // The fourth float of every basis row.
    float basis_w = 0.0f;
    // The suspensions' native height offset as built, metres.
    float height_offset_m = 0.0f;
    // The suspensions' native height reference, front and rear axle, metres.
    std::array<float, 2> height_reference_m = {0.015f, 0.02f};
    // Bits 22..31 of the vehicle id; the game sets bits 17..21 to its vehicle type itself.
    std::uint32_t id_upper_bits = 0;
    // Bytes from a page start to each game object (a multiple of 16).
    std::uint32_t object_offset = 0;
    // Nonzero: the objects are placed in an order drawn from this number rather than in the
    // order they are allocated.
    std::uint32_t placement_shuffle = 0;
    // Each axle's wheels as built: radius, rim radius, width and rim width (0: the rim takes the
    // tire's width), metres. Their cylinders in the model's collision take the first car's size.
    std::array<float, 4> front_wheel = {0.33f, 0.21f, 0.245f, 0.0f};
    std::array<float, 4> rear_wheel = {0.33f, 0.21f, 0.245f, 0.0f};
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
