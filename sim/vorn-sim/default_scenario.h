#pragma once

namespace vornsim {

// A short tour a new user can follow: get in, lower the car, widen the track, add negative
// camber, save, get out and back in, restart, and see the saved stance come back.
extern const char* const kDefaultScenario;

}  // namespace vornsim
