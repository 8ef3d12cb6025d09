#pragma once

namespace rakoda {

// One log line summarizing the tracked vehicle, for people and for tools that scan the log.
void log_status_line();

}  // namespace rakoda
