#include "sim/os/clock.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>

namespace vornsim::os {
namespace {

// Where the simulation's time has got to on the real clock; 0 until it first moves.
std::atomic<std::uint64_t> g_target_ms{0};

}  // namespace

// The system's own clock, the one the plugin reads too.
std::uint64_t tick_count_ms() {
    return GetTickCount64();
}

void set_tick_count_ms(std::uint64_t) {
    throw std::logic_error("the real clock cannot be set");
}

// The simulation moves on by `ms` once the real clock has: it waits for it.
void advance_ms(std::uint64_t ms) {
    std::uint64_t expected = 0;
    g_target_ms.compare_exchange_strong(expected, GetTickCount64());
    const std::uint64_t target = g_target_ms.fetch_add(ms) + ms;
    while (GetTickCount64() < target) Sleep(1);
}

}  // namespace vornsim::os
