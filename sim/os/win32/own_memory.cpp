#include "sim/os/own_memory.h"

#include <windows.h>

#include "sim/os/win32/process_reads.h"

namespace vornsim::os {

// Wine's ReadProcessMemory of the own process reads protected pages too; Windows' does not.
bool read_own_memory(std::uint64_t address, void* buffer, std::size_t count) {
    const auto at = static_cast<std::uintptr_t>(address);
    SIZE_T copied = 0;
    return win32::readable_pages(at, count) == count &&
           ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<LPCVOID>(at), buffer, count,
                             &copied) != FALSE &&
           copied == count;
}

}  // namespace vornsim::os
