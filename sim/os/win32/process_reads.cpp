/*
 * Cuts a read of this process off at the first byte that Windows would refuse. The range is
 * measured region by region, shortened at a marked short-read address, and just that prefix goes
 * to the system's function; other processes and fully readable ranges pass straight through.
 */
#include "sim/os/win32/process_reads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

#include "sim/os/short_reads.h"
#include "sim/os/win32/module_imports.h"

namespace vornsim::os::win32 {
namespace {

using ReadProcessMemoryFn = BOOL(WINAPI*)(HANDLE, LPCVOID, LPVOID, SIZE_T, SIZE_T*);

// Found in kernel32 itself: this program's own slot may be one of those redirected here.
ReadProcessMemoryFn system_read() {
    static const auto read = reinterpret_cast<ReadProcessMemoryFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "ReadProcessMemory")));
    return read;
}

bool readable(const MEMORY_BASIC_INFORMATION& info) {
    return info.State == MEM_COMMIT && (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) == 0;
}

// How many of `size` bytes at `address` lie on readable pages, one query per region.
std::size_t readable_pages(std::uintptr_t address, std::size_t size) {
    // A range that would wrap past the top of the address space is clamped, which keeps the result
    // below size.
    const std::uintptr_t end = size > std::numeric_limits<std::uintptr_t>::max() - address
                                   ? std::numeric_limits<std::uintptr_t>::max()
                                   : address + size;
    std::uintptr_t at = address;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<LPCVOID>(at), &info, sizeof(info)) == 0 ||
            !readable(info))
            break;
        // From 0x1F00 with size 0x300, a readable region ending at 0x2000 and then a no-access
        // page give 0x100.
        at = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return std::min(at, end) - address;
}

std::atomic<unsigned> copying_reads_cut_short{0};

}  // namespace

BOOL WINAPI read_process_memory_as_windows(HANDLE process, LPCVOID address, LPVOID buffer,
                                           SIZE_T size, SIZE_T* bytes_read) {
    if (GetProcessId(process) != GetCurrentProcessId())
        return system_read()(process, address, buffer, size, bytes_read);
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const std::size_t prefix = readable_prefix(at, readable_pages(at, size));
    if (prefix == size) return system_read()(process, address, buffer, size, bytes_read);
    SIZE_T copied = 0;
    if (prefix > 0) system_read()(process, address, buffer, prefix, &copied);
    // The counter moves only when bytes were copied and a count was asked for: the first such read
    // reports them, the second 0.
    if (bytes_read != nullptr)
        *bytes_read = copied > 0 && copying_reads_cut_short++ % 2 == 1 ? 0 : copied;
    // Set last, since the prefix read may change the thread's error code.
    SetLastError(ERROR_PARTIAL_COPY);
    return FALSE;
}

}  // namespace vornsim::os::win32
