#include "sim/os/own_memory.h"

#include <windows.h>

namespace vornsim::os {

bool read_own_memory(std::uint64_t address, void* buffer, std::size_t count) {
    SIZE_T copied = 0;
    return ReadProcessMemory(GetCurrentProcess(),
                             reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address)),
                             buffer, count, &copied) != FALSE &&
           copied == count;
}

}  // namespace vornsim::os
