/*
 * Produces a genuine hardware fault by loading from a page mapped with no access rights.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "sim/os/routines.h"

namespace vornsim::os {
namespace {

const volatile std::uint8_t* trap_page() {
    // The static initializer maps the page once, on the first call; later faults reuse the same
    // address.
    static void* page = [] {
        void* p = mmap(nullptr, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        return p;
    }();
    return static_cast<const volatile std::uint8_t*>(page);
}

}  // namespace

void raise_access_fault() {
    const volatile std::uint8_t* page = trap_page();
    for (;;) (void)*page;  // never returns: the load faults every time
}

}  // namespace vornsim::os
