#pragma once
// The glide between two sets of axle values along an S-curve, and the automatic choice of a
// preset from how the vehicle moves.

#include <cstdint>
#include <optional>

#include "stance/stance_settings.h"

namespace rakoda {

struct LoftraMotion {
    StanceWorkingValues start;
    StanceWorkingValues target;
    StanceWorkingValues current;
    double elapsed = 0.0;    // seconds of motion time so far
    double duration = 2.0;   // seconds
    std::int32_t order = 0;  // 0 both axles together, 1 front first, 2 rear first
    bool running = false;
    bool front_changes = false;
    bool rear_changes = false;
};

void start_motion(LoftraMotion& m, const StanceWorkingValues& start,
                  const StanceWorkingValues& target, std::int32_t duration_ms, std::int32_t order);

// Advances a running motion by at most 0.1 s; false (nothing changed) when it is not running
// or `dt` is not a positive finite time.
bool step_motion(LoftraMotion& m, double dt);

// 0 to 1; 1 when no motion runs.
double motion_progress(const LoftraMotion& m);

// At rest on `values`; duration, order and the change flags are kept.
void reset_motion(LoftraMotion& m, const StanceWorkingValues& values);

namespace auto_mode {
inline constexpr std::int32_t kUnknown = 0;
inline constexpr std::int32_t kStopped = 1;
inline constexpr std::int32_t kMoving = 2;
inline constexpr std::int32_t kParked = 3;
}  // namespace auto_mode

struct AutoModeState {
    std::int32_t mode = auto_mode::kUnknown;
    double dwell = 0.0;  // seconds stood nearly still
    bool hold = false;   // the next decision taken from the unknown mode is only recorded
};

// Speed in metres per second. A decision is the mode whose preset is to be applied.
std::optional<std::int32_t> update_auto_mode(AutoModeState& a, double speed, double dt,
                                             bool in_use);

}  // namespace rakoda
