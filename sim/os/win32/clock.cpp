#include "sim/os/clock.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>

namespace vornsim::os {
namespace {

// The simulation's time on the system's clock: where the clock stood when the world first asked,
// plus the milliseconds the simulation has moved on since.
std::uint64_t start_ms() {
    static const std::uint64_t start = GetTickCount64();
    return start;
}
std::atomic<std::uint64_t> g_advanced_ms{0};

}  // namespace

// The world's own readings (the host's clock for the menu script, message times) follow the
// simulation's time exactly, as on Linux, so that what the script does at a tick does not hang
// on how fast the machine ran. The plugin reads the system's clock, which is never behind it.
std::uint64_t tick_count_ms() {
    return start_ms() + g_advanced_ms.load();
}

void set_tick_count_ms(std::uint64_t) {
    throw std::logic_error("the system's clock cannot be set");
}

// The simulation moves on by `ms` once the system's clock has: it waits for it.
void advance_ms(std::uint64_t ms) {
    const std::uint64_t target = start_ms() + g_advanced_ms.fetch_add(ms) + ms;
    while (GetTickCount64() < target) Sleep(1);
}

}  // namespace vornsim::os
