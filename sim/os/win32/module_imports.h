#pragma once
// A loaded module's import slots, read from its import directory as the loader left it, and
// bound again where the world stands in for the system.

#include <windows.h>

#include <utility>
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
// Puts a function into a slot; false when its page cannot be made writable.
bool store_slot(void** slot, void* value);

// While it lives, the module's import slots for `function` (from whichever library it imports
// it) point at `replacement`; then they get back what they held. The module must stay loaded
// meanwhile.
class ImportRedirect {
  public:
    ImportRedirect(HMODULE module, const char* function, void* replacement);
    ~ImportRedirect();
    ImportRedirect(const ImportRedirect&) = delete;
    ImportRedirect& operator=(const ImportRedirect&) = delete;

    // How many slots were redirected; 0 when the module does not import the function.
    std::size_t slot_count() const { return saved_.size(); }

  private:
    std::vector<std::pair<void**, void*>> saved_;  // slot, what it held
};

}  // namespace vornsim::os::win32
