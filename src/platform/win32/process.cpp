/*
 * Asks Windows for the process id on each call.
 */
#include <windows.h>

#include "platform/process.h"

namespace rakoda::platform {

std::uint32_t process_id() { return GetCurrentProcessId(); }

}  // namespace rakoda::platform
