#pragma once
// Process-wide counters of the wheel-dimension work, shown in the status line and the menu.

#include <cstdint>

namespace rakoda {

struct DimensionCounters {
    std::uint32_t dimension_checks = 0;
    std::uint32_t dimension_writes = 0;
    std::uint32_t native_mesh_refreshes = 0;
    std::uint32_t dimension_invalid = 0;
    std::uint32_t mesh_controllers = 0;
    std::uint32_t contact_refreshes = 0;
    std::uint32_t collision_updates = 0;
};

// Script thread only; plain increments.
DimensionCounters& dimension_counters();
DimensionCounters snapshot_dimension_counters();
void reset_dimension_counters();

}  // namespace rakoda
