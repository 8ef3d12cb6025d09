#include "loftra/loftra_commands.h"

namespace rakoda {

// The air suspension has no commands yet: every word is unrecognised.
bool run_loftra_command(const std::string&) {
    return false;
}

}  // namespace rakoda
