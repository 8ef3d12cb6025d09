/*
 * Reads milliseconds since system start as a 64-bit count.
 */
#include "platform/clock.h"

#include <windows.h>

namespace rakoda::platform {

std::uint64_t tick_count_ms() {
    return GetTickCount64();
}

}  // namespace rakoda::platform
