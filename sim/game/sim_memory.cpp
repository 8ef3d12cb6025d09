/*
 * Wraps anonymous private mappings whose access can be changed page by page. Sizes and addresses
 * are rounded to whole pages first, since mprotect works on nothing smaller.
 */
#include "sim/game/sim_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <stdexcept>

namespace vornsim {
namespace {

std::uint64_t page_of(std::uint64_t address) {
    // The mask relies on a power-of-two page size: with 4096, 0x12345 becomes 0x12000.
    return address & ~(page_size() - 1);
}

int protection(PageAccess access) {
    switch (access) {
        case PageAccess::none:
            return PROT_NONE;
        case PageAccess::read_only:
            return PROT_READ;
        case PageAccess::read_write:
            return PROT_READ | PROT_WRITE;
    }
    return PROT_NONE;
}

}  // namespace

std::size_t page_size() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t region_lead() {
    return page_size();
}

// With 4096-byte pages, 5000 bytes become 8192. A size of 0 stays 0, which mmap rejects, so it
// ends in bad_alloc.
SimBlock::SimBlock(std::size_t size, bool committed)
    : size_((size + page_size() - 1) & ~(page_size() - 1)) {
    base_ = mmap(nullptr, size_, committed ? PROT_READ | PROT_WRITE : PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base_ == MAP_FAILED) throw std::bad_alloc();
}

SimBlock::~SimBlock() {
    munmap(base_, size_);
}

void SimBlock::commit(std::size_t offset, std::size_t length) {
    const std::uint64_t first = page_of(address() + offset);
    // Rounds outwards: offset 0xFF0 with length 0x20 opens both pages it touches.
    const std::uint64_t end = page_of(address() + offset + length + page_size() - 1);
    if (mprotect(reinterpret_cast<void*>(first), end - first, PROT_READ | PROT_WRITE) != 0)
        throw std::runtime_error("commit failed");
}

void SimBlock::set_page_access(std::uint64_t address, PageAccess access) {
    if (!contains(address)) throw std::out_of_range("address outside the block");
    if (mprotect(reinterpret_cast<void*>(page_of(address)), page_size(), protection(access)) != 0)
        throw std::runtime_error("mprotect failed");
}

void SimBlock::unmap_page(std::uint64_t address) {
    if (!contains(address)) throw std::out_of_range("address outside the block");
    // size_ and contains() still count the page after it is gone, so a later access to it faults.
    munmap(reinterpret_cast<void*>(page_of(address)), page_size());
}

}  // namespace vornsim
