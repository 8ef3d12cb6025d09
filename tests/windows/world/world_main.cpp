// The world simulation's program under Wine. Its own import slot for ReadProcessMemory (through
// which the plugin's guarded reads go, rakoda_core being linked in) is answered as Windows
// answers it: Wine's own reads ignore page protection and never stop short, so without this the
// short-read faults and unreadable pages of the world would read as whole.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

#include "sim/os/win32/process_reads.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const vornsim::os::win32::WindowsProcessReads reads(GetModuleHandleW(nullptr));
    if (reads.slot_count() == 0) {
        std::fputs("the program imports no ReadProcessMemory to answer as Windows does\n", stderr);
        return 1;
    }
    return RUN_ALL_TESTS();
}
