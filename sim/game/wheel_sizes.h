#pragma once
// How big the simulated game's wheels are: the native and auxiliary dimensions at their offsets,
// the game's own radius and width setters, and the wheel contact the physics keeps from them.

#include <array>
#include <cstdint>

namespace vornsim {

namespace wheel_size_field {
inline constexpr std::uint64_t kAuxiliary[4] = {0x1284, 0x1288, 0x128C, 0x12A4};
inline constexpr std::uint64_t kRadius = 0x1290;
inline constexpr std::uint64_t kRimRadius = 0x1294;
inline constexpr std::uint64_t kWidth = 0x1298;
inline constexpr std::uint64_t kRimWidth = 0x129C;
inline constexpr std::uint64_t kCollisionKey = 0x11A8;
// The game's own: where the physics touches the ground, refreshed only by the contact routine.
inline constexpr std::uint64_t kContactRadius = 0x1400;
inline constexpr std::uint64_t kContactWidth = 0x1404;
}  // namespace wheel_size_field

// Radius, rim radius, width, rim width.
using WheelDimensions = std::array<float, 4>;

WheelDimensions native_dimensions(std::uint64_t wheel);
std::array<float, 4> auxiliary_dimensions(std::uint64_t wheel);

// The game's setters: the radii only when the radius is positive; the width alone.
void set_wheel_radii(std::uint64_t wheel, float radius, float rim_radius);
void set_wheel_width(std::uint64_t wheel, float width);
// The physics takes the wheel's current size as its ground contact.
void refresh_contact(std::uint64_t wheel);

// The Mod Shop's own resize: new native dimensions, the auxiliary ones scaled alike, and the
// contact refreshed.
void mod_shop_resize(std::uint64_t wheel, const WheelDimensions& native);

}  // namespace vornsim
