#pragma once

#include <string>

namespace rakoda {

// Runs one air-suspension command word; false when the word is not one of them.
bool run_loftra_command(const std::string& command);

}  // namespace rakoda
