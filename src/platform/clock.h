#pragma once
// The system's millisecond tick count, the clock the game and its input run on.

#include <cstdint>

namespace rakoda::platform {

std::uint64_t tick_count_ms();

}  // namespace rakoda::platform
