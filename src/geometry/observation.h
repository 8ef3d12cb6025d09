#pragma once
// A read-only diagnostic capture of a vehicle's wheels: one text file with the identity and
// wheel pointers, one raw snapshot file per readable wheel.

#include <filesystem>

#include "geometry/wheel_binding.h"

namespace rakoda {

// Raises on failure; files written before the failure stay (they are diagnostics).
void write_observation(const std::filesystem::path& directory, const VehicleCapture& capture);

}  // namespace rakoda
