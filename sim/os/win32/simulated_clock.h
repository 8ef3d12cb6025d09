#pragma once
// The plugin's clock answered from the simulation's. On the system's clock a tick that takes the
// machine long (a loaded machine, Wine) moves the plugin's time on further than the game's, and
// what the plugin times (the menu's input hold, which lapses 1.25 s after its last renewal)
// would hang on the machine's speed instead of the scenario.

#include <windows.h>

#include "sim/os/win32/module_imports.h"

namespace vornsim::os::win32 {

// GetTickCount64 on the simulation's clock (vornsim::os::tick_count_ms).
ULONGLONG WINAPI simulated_tick_count64();

// While it lives, the module's import slots for GetTickCount64 point at simulated_tick_count64.
class SimulatedClock : public ImportRedirect {
  public:
    explicit SimulatedClock(HMODULE module)
        : ImportRedirect(module, "GetTickCount64",
                         reinterpret_cast<void*>(&simulated_tick_count64)) {}
};

}  // namespace vornsim::os::win32
