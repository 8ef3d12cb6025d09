#pragma once
// A read-only diagnostic capture of a vehicle's wheels: one text file with the identity and
// wheel pointers, one raw snapshot file per readable wheel.

#include <array>
#include <cstdint>
#include <filesystem>

#include "geometry/wheel_binding.h"

namespace rakoda {

inline constexpr std::size_t kWheelSnapshotSize = 5088;

// The raw bytes of one wheel object, kept apart from the capture: 20 KB a vehicle that only
// this diagnostic reads.
struct WheelSnapshot {
    std::array<std::uint8_t, kWheelSnapshotSize> bytes{};
    bool readable = false;
};
using WheelSnapshots = std::array<WheelSnapshot, 4>;

// One guarded read per captured wheel.
void read_wheel_snapshots(const VehicleCapture& capture, WheelSnapshots& snapshots);

// Raises on failure; files written before the failure stay (they are diagnostics).
void write_observation(const std::filesystem::path& directory, const VehicleCapture& capture,
                       const WheelSnapshots& snapshots);

}  // namespace rakoda
