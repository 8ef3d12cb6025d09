#include "stance/status_line.h"

#include "host/plugin_state.h"

namespace rakoda {

void log_status_line() {
    PluginState& state = plugin_state();
    if (!state.tracked_key) {
        log_message(kLogWarning, "Rakoda: no four-wheel vehicle with readable model + plate");
        return;
    }
}

}  // namespace rakoda
