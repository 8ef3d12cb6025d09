#pragma once
// Memory of the simulated game: page-aligned mappings, so that single pages can be protected
// or unmapped under an object.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sim/os/own_memory.h"

namespace vornsim {

enum class PageAccess { none, read_only, read_write };

class SimBlock {
  public:
    // Reserves `size` bytes (rounded up to pages); `committed` makes them readable and
    // writable and zero, otherwise they stay inaccessible until commit().
    explicit SimBlock(std::size_t size, bool committed = true);
    ~SimBlock();
    SimBlock(const SimBlock&) = delete;
    SimBlock& operator=(const SimBlock&) = delete;

    std::uint64_t address() const { return reinterpret_cast<std::uint64_t>(base_); }
    std::size_t size() const { return size_; }
    bool contains(std::uint64_t address) const {
        return address >= this->address() && address < this->address() + size_;
    }

    void commit(std::size_t offset, std::size_t length);
    // The page that holds `address`.
    void set_page_access(std::uint64_t address, PageAccess access);
    void unmap_page(std::uint64_t address);

  private:
    void* base_;
    std::size_t size_;
};

std::size_t page_size();
// Inaccessible room kept below a block whose first page must start a region of its own: a page
// where neighbouring mappings merge (POSIX), none where every reservation is one (Windows).
std::size_t region_lead();

template <typename T>
void poke(std::uint64_t address, const T& value) {
    std::memcpy(reinterpret_cast<void*>(address), &value, sizeof(T));
}

template <typename T>
T peek(std::uint64_t address) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof(T));
    return value;
}

// The world's own look at the game's memory, for its reports: where a scenario made a page
// under it unreadable this answers false, with `value` unchanged, where peek() would fault.
template <typename T>
bool look(std::uint64_t address, T& value) {
    T read;
    if (!os::read_own_memory(address, &read, sizeof(T))) return false;
    value = read;
    return true;
}

}  // namespace vornsim
