#pragma once
// The millisecond clock the game runs on; it moves only when the simulation says so.

#include <cstdint>

namespace vornsim::os {

std::uint64_t tick_count_ms();
void set_tick_count_ms(std::uint64_t ms);
void advance_ms(std::uint64_t ms);

}  // namespace vornsim::os
