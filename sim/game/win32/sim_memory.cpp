/*
 * Provides page-grained memory blocks on top of the Windows virtual memory calls. A block is
 * reserved whole, committed at once or piece by piece, and single pages can then be protected or
 * taken away to make accesses fault.
 */
#include "sim/game/sim_memory.h"

#include <windows.h>

#include <new>
#include <stdexcept>

namespace vornsim {
namespace {

std::uint64_t page_of(std::uint64_t address) {
    // The mask works because page sizes are powers of two.
    return address & ~(page_size() - 1);
}

DWORD protection(PageAccess access) {
    switch (access) {
        case PageAccess::none:
            return PAGE_NOACCESS;
        case PageAccess::read_only:
            return PAGE_READONLY;
        case PageAccess::read_write:
            return PAGE_READWRITE;
    }
    return PAGE_NOACCESS;
}

}  // namespace

std::size_t page_size() {
    static const std::size_t size = [] {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return static_cast<std::size_t>(info.dwPageSize);
    }();
    return size;
}

std::size_t region_lead() {
    return 0;
}

// The size is rounded up to whole pages: with 4096-byte pages, 0x1801 becomes 0x2000. An
// uncommitted block only holds its address range until commit().
SimBlock::SimBlock(std::size_t size, bool committed)
    : size_((size + page_size() - 1) & ~(page_size() - 1)) {
    base_ = VirtualAlloc(nullptr, size_, committed ? MEM_RESERVE | MEM_COMMIT : MEM_RESERVE,
                         committed ? PAGE_READWRITE : PAGE_NOACCESS);
    if (base_ == nullptr) throw std::bad_alloc();
}

SimBlock::~SimBlock() {
    // MEM_RELEASE demands a size of 0 and the base address, and frees the whole reservation.
    VirtualFree(base_, 0, MEM_RELEASE);
}

void SimBlock::commit(std::size_t offset, std::size_t length) {
    const std::uint64_t first = page_of(address() + offset);
    // Rounding the end up covers each page touched: offset 0xFF0 with length 0x20 spans two
    // 4096-byte pages.
    const std::uint64_t end = page_of(address() + offset + length + page_size() - 1);
    DWORD old = 0;
    // Committing again keeps the bytes; the protection is made read-write either way.
    if (VirtualAlloc(reinterpret_cast<void*>(first), end - first, MEM_COMMIT, PAGE_READWRITE) ==
            nullptr ||
        !VirtualProtect(reinterpret_cast<void*>(first), end - first, PAGE_READWRITE, &old))
        throw std::runtime_error("commit failed");
}

void SimBlock::set_page_access(std::uint64_t address, PageAccess access) {
    if (!contains(address)) throw std::out_of_range("address outside the block");
    DWORD old = 0;
    // The whole page changes, including neighbours of the address. A page that is not committed
    // makes this call fail and throw.
    if (!VirtualProtect(reinterpret_cast<void*>(page_of(address)), page_size(), protection(access),
                        &old))
        throw std::runtime_error("VirtualProtect failed");
}

// A decommitted page is reserved but has no memory: every access faults, as on an unmapped one.
void SimBlock::unmap_page(std::uint64_t address) {
    if (!contains(address)) throw std::out_of_range("address outside the block");
    // The page's contents are lost; a later commit() brings it back zeroed.
    if (!VirtualFree(reinterpret_cast<void*>(page_of(address)), page_size(), MEM_DECOMMIT))
        throw std::runtime_error("VirtualFree failed");
}

}  // namespace vornsim
