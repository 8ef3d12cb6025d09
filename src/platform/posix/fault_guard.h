#pragma once
// Runs one step so that a SIGSEGV or SIGBUS raised inside it ends the step instead of the
// process. Outside a guarded step the previously installed handlers see the signal as before.

namespace rakoda::platform {

bool run_fault_guarded(void (*step)(void* context), void* context);

}  // namespace rakoda::platform
