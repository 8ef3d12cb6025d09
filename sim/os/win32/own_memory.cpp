#include "sim/os/own_memory.h"

#include <windows.h>

#include <cstring>

#include "sim/os/win32/process_reads.h"

namespace vornsim::os {

// Wine's ReadProcessMemory of the own process reads protected pages too; Windows' does not. The
// pages are asked first and then copied: the world's reports run on the thread that protects
// them, and a read through the system (a round trip to Wine's server each) would cost the world
// simulation most of its time.
bool read_own_memory(std::uint64_t address, void* buffer, std::size_t count) {
    const auto at = static_cast<std::uintptr_t>(address);
    if (win32::readable_pages(at, count) != count) return false;
    std::memcpy(buffer, reinterpret_cast<const void*>(at), count);
    return true;
}

}  // namespace vornsim::os
