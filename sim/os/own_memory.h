#pragma once
// Reading this process's memory through the system, as a host's script runtime does: an address
// that cannot be read answers false instead of faulting the host.

#include <cstddef>
#include <cstdint>

namespace vornsim::os {

// True only when all `count` bytes were copied.
bool read_own_memory(std::uint64_t address, void* buffer, std::size_t count);

}  // namespace vornsim::os
