#pragma once
// Wheel diameter and width through the game's own dimension routines: the bind-time dimensions
// scaled by the percents, the render meshes, the owned collision and the wheel contact kept in
// step. Runs only inside a full application of the geometry writer.

#include <array>
#include <cstdint>
#include <string>

#include "geometry/dimension_routines.h"
#include "geometry/wheel_binding.h"
#include "geometry/wheel_collision.h"

namespace rakoda {

using DimensionRecords = std::array<WheelDimensionRecord, 4>;
using WheelPercents = std::array<std::int32_t, 4>;

// The record's bind dimensions scaled; false for a percent out of range or a result that
// breaks the dimension rules.
bool request_dimensions(const WheelDimensionRecord& record, std::int32_t diameter_percent,
                        std::int32_t width_percent, NativeDimensions& native,
                        AuxiliaryDimensions& auxiliary);

// Before the pose and height writes. Checks everything before the first store. `verified`: the
// views a verification of these wheels read with nothing written since, or none.
bool apply_wheel_dimensions(const DimensionRoutines& routines, std::uint64_t vehicle,
                            std::uint64_t wheel_set, const WheelPointers& wheels,
                            DimensionRecords& records, const WheelPercents& diameter_percents,
                            const WheelPercents& width_percents, std::string& message,
                            const BindingViews* verified = nullptr);

// After the pose and height writes: the game's contact refresh, when any record asks for it.
bool refresh_wheel_contact(const DimensionRoutines& routines, std::uint64_t vehicle,
                           std::uint64_t wheel_set, const WheelPointers& wheels,
                           DimensionRecords& records, std::string& message);

// The native setters and the direct stores of one wheel's dimensions; false on a fault.
bool write_native_dimensions(const DimensionRoutines& routines, std::uint64_t wheel,
                             const NativeDimensions& native, const AuxiliaryDimensions& auxiliary);

// The wheel set, its suspensions and wheels all belong to the vehicle.
bool check_contact_ownership(std::uint64_t wheel_set, std::uint64_t vehicle,
                             const WheelPointers& wheels);

}  // namespace rakoda
