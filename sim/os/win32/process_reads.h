#pragma once
// Reads of this process's memory answered as Windows answers them. Wine's ReadProcessMemory
// ignores page protection for the own process (a no-access or guard page gives its bytes, memory
// not committed gives zeros, and the whole read is reported done), where Windows fails the read
// with ERROR_PARTIAL_COPY; a module whose import slots are redirected here meets Windows' answer.

#include <windows.h>

#include "sim/os/win32/module_imports.h"

namespace vornsim::os::win32 {

// ReadProcessMemory, Windows' way for this process: when a page of the range is not committed,
// no-access or a guard page, or the range covers an address marked with mark_short_read(), the
// bytes before it are copied and the call fails with ERROR_PARTIAL_COPY. The count it reports is
// the copied one on one such read that copied bytes and 0 on the next, since Windows versions
// differ and a caller may rely on neither. Every other read is the system's.
BOOL WINAPI read_process_memory_as_windows(HANDLE process, LPCVOID address, LPVOID buffer,
                                           SIZE_T size, SIZE_T* bytes_read);

// While it lives, the module's import slots for ReadProcessMemory point at
// read_process_memory_as_windows.
class WindowsProcessReads : public ImportRedirect {
  public:
    explicit WindowsProcessReads(HMODULE module)
        : ImportRedirect(module, "ReadProcessMemory",
                         reinterpret_cast<void*>(&read_process_memory_as_windows)) {}
};

}  // namespace vornsim::os::win32
