#include "sim/os/routine_code.h"

namespace vornsim::os {

// Nothing to lay: calls reach call_routine() through the plugin's platform code.
struct RoutineCode::Laid {};

RoutineCode::RoutineCode(std::uint64_t, const std::vector<std::uint64_t>&) {}
RoutineCode::~RoutineCode() = default;
void RoutineCode::set_faulting(std::uint64_t, bool) {}

}  // namespace vornsim::os
