#include "sim/os/win32/process_reads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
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
    const std::uintptr_t end = size > std::numeric_limits<std::uintptr_t>::max() - address
                                   ? std::numeric_limits<std::uintptr_t>::max()
                                   : address + size;
    std::uintptr_t at = address;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<LPCVOID>(at), &info, sizeof(info)) == 0 ||
            !readable(info))
            break;
        at = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return std::min(at, end) - address;
}

std::atomic<unsigned> short_reads_answered{0};

// Import address tables may lie on read-only pages.
bool store_slot(void** slot, void* value) {
    DWORD previous = 0;
    if (VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &previous) == 0) return false;
    *slot = value;
    VirtualProtect(slot, sizeof(*slot), previous, &previous);
    return true;
}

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
    if (bytes_read != nullptr) *bytes_read = short_reads_answered++ % 2 == 0 ? copied : 0;
    SetLastError(ERROR_PARTIAL_COPY);
    return FALSE;
}

WindowsProcessReads::WindowsProcessReads(HMODULE module) {
    for (const ImportSlot& s : import_slots(module)) {
        if (std::strcmp(s.function, "ReadProcessMemory") != 0) continue;
        void* const held = *s.slot;
        if (store_slot(s.slot, reinterpret_cast<void*>(&read_process_memory_as_windows)))
            saved_.emplace_back(s.slot, held);
    }
}

WindowsProcessReads::~WindowsProcessReads() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) store_slot(it->first, it->second);
}

}  // namespace vornsim::os::win32
