#pragma once
// A loaded module's import slots, read from its import directory as the loader left it.

#include <windows.h>

#include <vector>

namespace vornsim::os::win32 {

// One slot of a function imported by name; the names point into the module's image.
struct ImportSlot {
    const char* library;
    const char* function;
    void** slot;
};

// In the directory's order; functions imported by ordinal are left out.
std::vector<ImportSlot> import_slots(HMODULE module);

}  // namespace vornsim::os::win32
