/*
 * Copies memory through process_vm_readv aimed at the own process, so a bad address yields an
 * error or a short count, both answered with false.
 */
#include "sim/os/own_memory.h"

#include <sys/uio.h>
#include <unistd.h>

namespace vornsim::os {

bool read_own_memory(std::uint64_t address, void* buffer, std::size_t count) {
    iovec local{buffer, count};
    iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), count};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) ==
           static_cast<ssize_t>(count);
}

}  // namespace vornsim::os
