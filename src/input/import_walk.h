#pragma once
// The import directory of a 64-bit executable image in memory, walked with every bound checked
// against the image size and every byte read through a guarded read, so that a damaged image
// ends the walk instead of the process.

#include <cstdint>
#include <string_view>

#include "input/input_replacements.h"

namespace rakoda {

// One import by name: its module kind, its name and its address-table slot.
struct NamedImport {
    ImportModule module;
    std::string_view name;  // valid during the visit only
    std::uint64_t slot;
};

class ImportVisitor {
  public:
    virtual void visit(const NamedImport& import) = 0;

  protected:
    ~ImportVisitor() = default;
};

// Visits every by-name import of user32.dll and of the XInput libraries, in directory order.
// False when the image headers or the directory are not usable (nothing visited).
bool walk_input_imports(std::uint64_t base, ImportVisitor& visitor);

}  // namespace rakoda
