/*
 * Keeps the simulated milliseconds in one atomic, starting at 1,000,000, so threads read and
 * advance it without a lock.
 */
#include "sim/os/clock.h"

#include <atomic>

namespace vornsim::os {
namespace {
std::atomic<std::uint64_t> g_now_ms{1'000'000};
}

std::uint64_t tick_count_ms() {
    return g_now_ms.load();
}
void set_tick_count_ms(std::uint64_t ms) {
    g_now_ms.store(ms);
}
void advance_ms(std::uint64_t ms) {
    g_now_ms.fetch_add(ms);
}

}  // namespace vornsim::os
