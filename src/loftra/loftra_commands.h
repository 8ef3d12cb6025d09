#pragma once
// The air-suspension command words of the menu and the preset keys, and the per-vehicle steps
// they share with tracking and the motion.

#include <cstddef>
#include <string>

#include "geometry/wheel_binding.h"
#include "host/natives.h"
#include "loftra/loftra_settings.h"
#include "stance/stance_settings.h"

namespace rakoda {

// True when the word was a Loftra command and it completed, false for any other word. Raises
// with the user's text when a command is refused.
bool run_loftra_command(const std::string& command);

// Reads the vehicle's Loftra data once and places its motion at rest on `settings`. A refused
// read leaves the state not loaded, so the next caller tries again.
void ensure_loftra_loaded(LoftraState& loftra, const StanceSettings& settings,
                          const VehicleKey& key);

// Takes the vehicle's native height reference unless it has one already.
void capture_native_reference(LoftraState& loftra, const StanceBinding& binding);

// The motion's position while one runs, else the settings' axle values.
StanceWorkingValues current_working_values(const LoftraState& loftra,
                                           const StanceSettings& settings);

// Starts the glide to a stored preset; `settings` take the preset's values at once.
void apply_loftra_preset(LoftraState& loftra, StanceSettings& settings, VehicleRef vehicle,
                         std::size_t index, bool hold);

// Where a manual stance change leaves the air suspension: at rest on the values reached, with
// no preset selected and the automatic mode held.
void settle_loftra_for_manual_change(LoftraState& loftra, StanceSettings& settings);

}  // namespace rakoda
