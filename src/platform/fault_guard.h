#pragma once
// What each platform provides for the guarded steps of guarded_steps.cpp.

#include <cstdint>

#include "platform/memory.h"

namespace rakoda::platform {

// Runs one step so that a hardware fault raised inside it ends the step instead of the process;
// false after a fault. Outside a guarded step faults reach the handlers installed before.
bool run_fault_guarded(void (*step)(void* context), void* context);

// Calls a game routine the way this platform reaches game code (direct call on Windows, the
// stand-in system's routine registry on Linux). Runs inside run_fault_guarded.
std::uint64_t invoke_game_routine(const RoutineCall& call);

// Counts one read system call.
void count_read_call();

}  // namespace rakoda::platform
