#pragma once

namespace rakoda {

// Reads the menu's command file and queues the new commands of this session; run by the tick
// every 0.02 s of tick time. Never raises.
void poll_ui_commands();

}  // namespace rakoda
