#pragma once
// The program's standard output as bytes: what vorn-sim prints is the same on every system (no
// line ends rewritten on the way out), so that two runs compare byte for byte.

namespace vornsim::os {

void make_standard_output_binary();

}  // namespace vornsim::os
