#pragma once
// Turns stance settings into wheel positions, pose bases and suspension height offsets of the
// bound vehicle. Every value of all four wheels is checked before the first store.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "geometry/wheel_binding.h"
#include "stance/stance_settings.h"

namespace rakoda {

// Front then rear, millimetres, added to the target heights.
using LoftraHeights = std::array<std::int32_t, 2>;

// `current`: a capture of the vehicle taken with nothing written and no game routine called
// since, which the verification then takes for its own; the image is checked here all the same.
bool write_stance_geometry(StanceBinding& binding, StanceSettings settings,
                           const std::optional<StanceWorkingValues>& target,
                           const std::optional<LoftraHeights>& loftra_heights, bool continuous,
                           std::string& message, const VehicleCapture* current = nullptr);

// Full application; the target comes from the settings.
bool apply_stance(StanceBinding& binding, const StanceSettings& settings, std::string& message);

bool apply_stance_with_target(StanceBinding& binding, const StanceSettings& settings,
                              const std::optional<StanceWorkingValues>& target,
                              const LoftraHeights& loftra_heights, bool full, std::string& message);

// Per-tick form: no wheel dimensions, no contact refresh.
bool apply_stance_continuous(StanceBinding& binding, const StanceSettings& settings,
                             const std::optional<StanceWorkingValues>& target,
                             std::string& message);

// True when a continuous application of `target` with these Loftra heights would store nothing:
// phase 1 on the binding as it stands, without re-verifying it. Only a binding that its last
// write verified may be judged this way; anything else, or any doubt, is false.
bool stance_in_place(const StanceBinding& binding, const StanceSettings& settings,
                     const StanceWorkingValues& target, const LoftraHeights& loftra_heights);

// The game's suspension update: offset setter, then the height routine on the wheel's rig, both
// at the image base the writer found for this operation.
bool set_engine_suspension(std::uint64_t image_base, std::uint64_t wheel, std::uint64_t suspension,
                           float height_offset);

}  // namespace rakoda
