#pragma once

#include <cstdint>

namespace rakoda {

// Runs one of the 36 stance commands for the tracked vehicle; raises when it is refused.
void run_stance_command(std::uint64_t id);

}  // namespace rakoda
