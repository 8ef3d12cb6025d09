#include "host/tick.h"

#include <cmath>

#include "host/plugin_state.h"

namespace rakoda {

double clamp_tick_time(double t) {
    if (!std::isfinite(t)) return 0.5;
    if (t < 0.0) return 0.0;
    if (t > 1.0) return 1.0;
    return t;
}

void on_script_tick(std::uint64_t, double elapsed_seconds) {
    PluginState& state = plugin_state();
    const double dt = clamp_tick_time(elapsed_seconds);
    state.ui_poll_accumulator += dt;
    state.heavy_accumulator += dt;
}

}  // namespace rakoda
