#include "sim/os/standard_output.h"

namespace vornsim::os {

// POSIX never rewrites line ends.
void make_standard_output_binary() {}

}  // namespace vornsim::os
