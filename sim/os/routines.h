#pragma once
// The game's routines as the stand-in OS knows them: an address maps to the handler the
// simulated game installed there. Calling an address nobody handles faults, as calling garbage
// would. On Linux the plugin's calls come here directly; on Windows through real code at the
// address (routine_code.h).

#include <cstdint>
#include <functional>

namespace vornsim::os {

// Arguments by position, as the 64-bit calling convention passes them: slot i is either an
// integer register (word[i]) or a float register (real[i]).
struct RoutineArgs {
    std::uint64_t word[4]{};
    float real[4]{};
};

using RoutineHandler = std::function<std::uint64_t(const RoutineArgs&)>;

void register_routine(std::uint64_t address, RoutineHandler handler);
void unregister_routine(std::uint64_t address);

// Runs the handler at `address`; without one, raises a real access fault.
std::uint64_t call_routine(std::uint64_t address, const RoutineArgs& args);

// A real hardware fault: a load from a page that is never accessible.
[[noreturn]] void raise_access_fault();

}  // namespace vornsim::os
