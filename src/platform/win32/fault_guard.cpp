#include "platform/fault_guard.h"

#include <windows.h>

namespace rakoda::platform {
namespace {

// Hardware faults and other error-severity exceptions, plus guard-page and misalignment
// warnings; C++ exceptions and debugger notifications are not ours to stop.
bool is_fault(DWORD code) {
    return (code & 0xF0000000u) == 0xC0000000u || code == STATUS_GUARD_PAGE_VIOLATION ||
           code == STATUS_DATATYPE_MISALIGNMENT;
}

}  // namespace

#if defined(_MSC_VER)

bool run_fault_guarded(void (*step)(void*), void* context) {
    __try {
        step(context);
    } __except (is_fault(GetExceptionCode()) ? EXCEPTION_EXECUTE_HANDLER
                                             : EXCEPTION_CONTINUE_SEARCH) {
        return false;
    }
    return true;
}

#else

namespace {

// mingw has no __try: a vectored handler sends the faulting thread to a landing function on
// its own stack, which jumps back to the recovery point of the guarded step. The recovery point
// lives in a native TLS slot: the handler sees every exception of every thread, and mingw's
// emulated thread_local may allocate on a thread's first access.
DWORD recovery_slot = TLS_OUT_OF_INDEXES;

[[noreturn]] __declspec(noinline) void land_after_fault(void** point) {
    __builtin_longjmp(point, 1);
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
    if (!is_fault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    const DWORD last_error = GetLastError();  // TlsGetValue resets it
    void* point = TlsGetValue(recovery_slot);
    SetLastError(last_error);
    if (point == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    TlsSetValue(recovery_slot, nullptr);
    CONTEXT* cpu = info->ContextRecord;
    cpu->Rcx = reinterpret_cast<DWORD64>(point);
    cpu->Rsp = (cpu->Rsp & ~static_cast<DWORD64>(15)) - 8;
    cpu->Rip = reinterpret_cast<DWORD64>(&land_after_fault);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Removed when the DLL unloads: a handler left behind would point into unmapped code.
struct VectoredHandler {
    VectoredHandler() {
        recovery_slot = TlsAlloc();
        if (recovery_slot != TLS_OUT_OF_INDEXES)
            handle = AddVectoredExceptionHandler(1, &on_exception);
    }
    ~VectoredHandler() {
        if (handle != nullptr) RemoveVectoredExceptionHandler(handle);
        if (recovery_slot != TLS_OUT_OF_INDEXES) TlsFree(recovery_slot);
    }
    PVOID handle = nullptr;
};

}  // namespace

__declspec(noinline) bool run_fault_guarded(void (*step)(void*), void* context) {
    static const VectoredHandler handler;
    if (handler.handle == nullptr) return false;
    void* point[5];
    if (__builtin_setjmp(point) != 0) return false;
    TlsSetValue(recovery_slot, point);
    __asm__ __volatile__("" ::: "memory");
    step(context);
    __asm__ __volatile__("" ::: "memory");
    TlsSetValue(recovery_slot, nullptr);
    return true;
}

#endif

}  // namespace rakoda::platform
