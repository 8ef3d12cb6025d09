#include "stance/stance_commands.h"

#include "host/plugin_state.h"

namespace rakoda {

void run_stance_command(std::uint64_t) {
    if (!plugin_state().tracked_key) return;
}

}  // namespace rakoda
