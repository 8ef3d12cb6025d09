#pragma once
// Pages of routine entries held non-executable, so that a routine whose entry bytes store
// before its body runs faults at its first byte, while the other routines on the same page keep
// running: a vectored handler of the world's, asked before any frame-based handler, sends an
// execute fault anywhere else on a held page on to the same place in an executable copy of the
// page. The copy runs as the page would for code that branches only within the page or through
// absolute addresses and makes no call (a return address in the copy has no unwind data).

#include <cstddef>
#include <vector>

namespace vornsim::os::win32 {

inline constexpr std::size_t kPageSize = 0x1000;

// Holds the page at `page` (page-aligned, committed) non-executable: running into one of
// `faulting` raises an access violation there, anything else on the page runs from the copy.
// Holding a held page again changes which addresses fault. False if the page could not be
// copied or protected.
bool hold_page(unsigned char* page, const std::vector<const unsigned char*>& faulting);

// The page runs again and its copy goes.
bool release_page(unsigned char* page);

}  // namespace vornsim::os::win32
