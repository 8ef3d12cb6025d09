#pragma once
// Another program on the desktop, with one window of its own (sim/other-program).

#include <windows.h>

namespace vornsim::os::win32 {

// Starts it; its window is shown, not brought to the front.
::HWND start_other_program();
// Ends the program the window belongs to; false when it is no other program's.
bool end_other_program(::HWND window);
void end_other_programs();

}  // namespace vornsim::os::win32
