#include <windows.h>

#include <cstdlib>

#include "sim/os/routines.h"

namespace vornsim::os {
namespace {

const volatile std::uint8_t* trap_page() {
    static void* page = [] {
        void* p = VirtualAlloc(nullptr, 1, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
        if (p == nullptr) std::abort();
        return p;
    }();
    return static_cast<const volatile std::uint8_t*>(page);
}

}  // namespace

void raise_access_fault() {
    const volatile std::uint8_t* page = trap_page();
    for (;;) (void)*page;  // never returns: the load raises an access violation every time
}

}  // namespace vornsim::os
