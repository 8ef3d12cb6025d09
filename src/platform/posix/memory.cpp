/*
 * Reads, queries and calls into the process's own address space on Linux. Reads go through the
 * kernel, so an unmapped address gives a failed result instead of a signal. Region queries scan
 * /proc/self/maps and translate what they find into page states and protections, while routine
 * calls are handed to vornsim::os.
 */
#include "platform/memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/fault_guard.h"
#include "platform/process.h"
#include "sim/os/routines.h"
#include "sim/os/short_reads.h"

namespace rakoda::platform {
namespace {

// Execute is tested first, then write: "r-x" gives kPageExecuteRead, and "-w-" gives
// kPageReadWrite although reading is not granted.
std::uint32_t protection_of(const char perms[4]) {
    const bool r = perms[0] == 'r', w = perms[1] == 'w', x = perms[2] == 'x';
    if (x) return w ? kPageExecuteReadWrite : (r ? kPageExecuteRead : kPageExecute);
    if (w) return kPageReadWrite;
    return r ? kPageReadOnly : kPageNoAccess;
}

// Exclusive end of the 47-bit user address range, 2 to the power 47.
constexpr std::uint64_t kUserSpaceEnd = 0x800000000000;

}  // namespace

bool read_process_memory(std::uint64_t address, void* buffer, std::size_t size) {
    count_read_call();
    iovec local{buffer, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    const ssize_t copied =
        process_vm_readv(static_cast<pid_t>(process_id()), &local, 1, &remote, 1, 0);
    if (copied < 0) return false;
    const std::size_t reported =
        vornsim::os::readable_prefix(address, static_cast<std::size_t>(copied));
    // A partial copy counts as failure, though buffer may already have been partly overwritten.
    return reported == size;
}

std::uint64_t invoke_game_routine(const RoutineCall& call) {
    vornsim::os::RoutineArgs args;
    // The sizes come from the destination, so the arrays in call must be at least that large.
    std::memcpy(args.word, call.word, sizeof(args.word));
    std::memcpy(args.real, call.real, sizeof(args.real));
    return vornsim::os::call_routine(call.address, args);
}

// Each mapping of /proc/self/maps is reported as a region that starts its allocation; the gaps
// between them are free.
bool query_memory_region(std::uint64_t address, MemoryRegion& out) {
    if (address >= kUserSpaceEnd) return false;
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return false;
    bool found = false;
    char line[512];
    bool line_start = true;  // a long path name comes in several pieces; only the first counts
    while (std::fgets(line, sizeof(line), maps) != nullptr) {
        const bool parse = line_start;
        line_start = std::strchr(line, '\n') != nullptr;
        if (!parse) continue;
        std::uint64_t start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%" SCNx64 "-%" SCNx64 " %4s", &start, &end, perms) != 3) continue;
        // Mappings are listed in ascending order, so the first one above address proves a gap.
        // With mappings 0x1000-0x2000 and 0x5000-0x6000, address 0x3000 yields a free region of
        // 0x2000 bytes.
        if (address < start) {
            out = MemoryRegion{address, 0, start - address, kMemFree, kPageNoAccess};
            found = true;
            break;
        }
        if (address < end) {
            out = MemoryRegion{start, start, end - start, kMemCommit, protection_of(perms)};
            found = true;
            break;
        }
    }
    std::fclose(maps);
    if (!found) out = MemoryRegion{address, 0, kUserSpaceEnd - address, kMemFree, kPageNoAccess};
    return true;
}

}  // namespace rakoda::platform
