#pragma once
// Following the player's vehicle from heavy tick to heavy tick and keeping its stance applied.

#include <optional>

#include "geometry/wheel_binding.h"

namespace rakoda {

// True when a vehicle is tracked after the call. `reported`: this heavy tick's capture of the
// vehicle the game reports for the player, with nothing written to it since; it serves when it
// is the vehicle the player sits in.
bool track_player_vehicle(const std::optional<VehicleCapture>& reported);

// Applies `settings` to the tracked vehicle; raises with the reason when it cannot.
void apply_tracked_geometry();

// Hands the tracked vehicle over and resets the tracked state; writes nothing to the vehicle.
void release_tracking();

}  // namespace rakoda
