#include "sim/os/clock.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "sim/os/win32/simulated_clock.h"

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

// The world's own readings (the host's clock for the menu script, message times) and, through
// its import slot, the plugin's clock follow the simulation's time exactly, as on Linux, so that
// what happens at a tick does not hang on how fast the machine ran it.
std::uint64_t tick_count_ms() {
    return start_ms() + g_advanced_ms.load();
}

void set_tick_count_ms(std::uint64_t) {
    throw std::logic_error("the system's clock cannot be set");
}

void advance_ms(std::uint64_t ms) {
    g_advanced_ms.fetch_add(ms);
}

namespace win32 {

ULONGLONG WINAPI simulated_tick_count64() {
    return tick_count_ms();
}

}  // namespace win32
}  // namespace vornsim::os
