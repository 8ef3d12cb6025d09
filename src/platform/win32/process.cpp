#include "platform/process.h"

#include <windows.h>

namespace rakoda::platform {

std::uint32_t process_id() {
    return GetCurrentProcessId();
}

}  // namespace rakoda::platform
