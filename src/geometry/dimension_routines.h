#pragma once
// The table of wheel-dimension routines the backend calls, built from the image base. Slots 0
// and 6 hold the image base itself: slot 6 heads the collision sub-table (slots 6 to 10), and
// both give the type words their base.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace rakoda {

namespace dimension_slot {
inline constexpr std::size_t kImageBase = 0;
inline constexpr std::size_t kSetWheelRadii = 1;
inline constexpr std::size_t kSetWheelWidth = 2;
inline constexpr std::size_t kRefreshTireMesh = 3;
inline constexpr std::size_t kRefreshRimMesh = 4;
inline constexpr std::size_t kRefreshWheelContact = 5;
inline constexpr std::size_t kCollision = 6;
}  // namespace dimension_slot

// Positions within the collision sub-table.
namespace collision_slot {
inline constexpr std::size_t kImageBase = 0;
inline constexpr std::size_t kCollisionOwner = 1;
inline constexpr std::size_t kCloneCompositePart = 2;
inline constexpr std::size_t kSetCylinderRadius = 3;
inline constexpr std::size_t kRefitComposite = 4;
}  // namespace collision_slot

// A slot is present when it holds a nonzero address.
using DimensionRoutines = std::array<std::uint64_t, 11>;
using CollisionRoutines = std::span<const std::uint64_t, 5>;

DimensionRoutines make_dimension_routines(std::uint64_t image_base);

inline CollisionRoutines collision_routines(const DimensionRoutines& routines) {
    return CollisionRoutines(routines.data() + dimension_slot::kCollision, 5);
}

}  // namespace rakoda
