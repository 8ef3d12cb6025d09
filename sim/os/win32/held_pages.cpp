/*
 * Takes the execute right from chosen pages and runs their code from copies instead. Holding a
 * page lists it with its copy and the addresses that must fault; an execute fault then makes the
 * handler search that list and either shift the instruction pointer into the copy or pass the
 * fault on. Releasing undoes both steps. The list is shared with the faulting threads through a
 * reader-writer lock.
 */
#include "sim/os/win32/held_pages.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace vornsim::os::win32 {
namespace {

struct HeldPage {
    unsigned char* page;
    unsigned char* copy;
    std::vector<const unsigned char*> faulting;
};

// The handler reads the list on whichever thread faults; the game thread changes it.
SRWLOCK held_lock = SRWLOCK_INIT;
std::vector<HeldPage> held;

LONG CALLBACK send_to_copy(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD& fault = *info->ExceptionRecord;
    // The parameter count comes first because the fault's kind is read from the parameters. Reads
    // and writes that fault are passed on.
    if (fault.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || fault.NumberParameters < 2 ||
        fault.ExceptionInformation[0] != EXCEPTION_EXECUTE_FAULT)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto* at = reinterpret_cast<const unsigned char*>(info->ContextRecord->Rip);
    LONG verdict = EXCEPTION_CONTINUE_SEARCH;
    AcquireSRWLockShared(&held_lock);
    for (const HeldPage& h : held) {
        if (at < h.page || at >= h.page + kPageSize) continue;
        if (std::find(h.faulting.begin(), h.faulting.end(), at) == h.faulting.end()) {
            // The offset is kept: with the page at 0x10000 and the copy at 0x50000, a fault at
            // 0x10234 resumes at 0x50234.
            info->ContextRecord->Rip = reinterpret_cast<DWORD64>(h.copy + (at - h.page));
            verdict = EXCEPTION_CONTINUE_EXECUTION;
        }
    }
    ReleaseSRWLockShared(&held_lock);
    return verdict;
}

std::vector<HeldPage>::iterator find(const unsigned char* page) {
    return std::find_if(held.begin(), held.end(),
                        [&](const HeldPage& h) { return h.page == page; });
}

}  // namespace

bool hold_page(unsigned char* page, const std::vector<const unsigned char*>& faulting) {
    // First in line, so that the plugin's own guards never see a fault meant for the copy.
    static const void* const handler = AddVectoredExceptionHandler(1, send_to_copy);
    // Registration is tried once per process, so if it failed, later calls fail here too.
    if (handler == nullptr) return false;

    AcquireSRWLockExclusive(&held_lock);
    const auto it = find(page);
    if (it != held.end()) {
        // The copy stays as first made; bytes written to the page since then are not in it.
        it->faulting = faulting;
        ReleaseSRWLockExclusive(&held_lock);
        return true;
    }
    ReleaseSRWLockExclusive(&held_lock);

    auto* copy = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, kPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (copy == nullptr) return false;
    std::memcpy(copy, page, kPageSize);
    DWORD old = 0;
    if (!VirtualProtect(copy, kPageSize, PAGE_EXECUTE_READ, &old)) {
        VirtualFree(copy, 0, MEM_RELEASE);
        return false;
    }
    FlushInstructionCache(GetCurrentProcess(), copy, kPageSize);
    // Listed before the page stops running, so that no call meets it held without a copy.
    AcquireSRWLockExclusive(&held_lock);
    held.push_back({page, copy, faulting});
    ReleaseSRWLockExclusive(&held_lock);
    if (VirtualProtect(page, kPageSize, PAGE_READWRITE, &old)) return true;
    // Takes the entry off the list again and frees the copy.
    release_page(page);
    return false;
}

bool release_page(unsigned char* page) {
    DWORD old = 0;
    // The execute right comes back before the entry goes; the other way round, a thread running
    // into the page in between would fault with no copy to go to.
    const bool runs = VirtualProtect(page, kPageSize, PAGE_EXECUTE_READWRITE, &old) != FALSE;
    AcquireSRWLockExclusive(&held_lock);
    unsigned char* copy = nullptr;
    const auto it = find(page);
    if (it != held.end()) {
        copy = it->copy;
        held.erase(it);
    }
    ReleaseSRWLockExclusive(&held_lock);
    if (copy != nullptr) VirtualFree(copy, 0, MEM_RELEASE);
    return runs;
}

}  // namespace vornsim::os::win32
