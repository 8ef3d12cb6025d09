#pragma once

#include <cstdint>

#include "host/actions.h"

namespace rakoda {

// The host's per-tick callback: the UI poll, the action queues, and the light or heavy work.
void on_script_tick(std::uint64_t context, double elapsed_seconds);

ActionOutcome run_stance_action(const StanceAction& action);
ActionOutcome run_loftra_action(const LoftraAction& action);

// Clamped tick time: non-finite counts as 0.5, the rest is held to 0..1.
double clamp_tick_time(double elapsed_seconds);

}  // namespace rakoda
