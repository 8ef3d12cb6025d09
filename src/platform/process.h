#pragma once
// The running process.

#include <cstdint>

namespace rakoda::platform {

std::uint32_t process_id();

}  // namespace rakoda::platform
