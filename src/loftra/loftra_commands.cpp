#include "loftra/loftra_commands.h"

#include "input/preset_keys.h"

namespace rakoda {

// Of the air suspension only the key-capture words work so far.
bool run_loftra_command(const std::string& command) {
    return run_key_capture_command(command);
}

}  // namespace rakoda
