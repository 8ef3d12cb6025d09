#pragma once
// Following the player's vehicle from heavy tick to heavy tick and keeping its stance applied.

namespace rakoda {

// True when a vehicle is tracked after the call.
bool track_player_vehicle();

// Applies `settings` to the tracked vehicle; raises with the reason when it cannot.
void apply_tracked_geometry();

// Hands the tracked vehicle over and resets the tracked state; writes nothing to the vehicle.
void release_tracking();

}  // namespace rakoda
