#pragma once
// Injected short reads: a read of the own process's memory that covers a marked address
// returns only the bytes before it, as a read racing an unmapping would.

#include <cstddef>
#include <cstdint>

namespace vornsim::os {

void mark_short_read(std::uint64_t address);
void unmark_short_read(std::uint64_t address);
void clear_short_reads();

// How many of `size` bytes at `address` a read may report; `size` when nothing is marked.
std::size_t readable_prefix(std::uint64_t address, std::size_t size);

}  // namespace vornsim::os
