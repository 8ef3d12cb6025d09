#include "sim/os/standard_output.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace vornsim::os {

// The C runtime writes "\n" as "\r\n" in text mode.
void make_standard_output_binary() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace vornsim::os
