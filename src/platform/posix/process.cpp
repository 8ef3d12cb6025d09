#include <unistd.h>

#include "platform/process.h"

namespace rakoda::platform {

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace rakoda::platform
