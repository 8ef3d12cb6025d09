#include "platform/clock.h"

#include "sim/os/clock.h"

namespace rakoda::platform {

// The stand-in system's clock: it moves only when the simulation advances it.
std::uint64_t tick_count_ms() {
    return vornsim::os::tick_count_ms();
}

}  // namespace rakoda::platform
