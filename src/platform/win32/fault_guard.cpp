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

// mingw has no __try, so the guarded call is a small trampoline with the unwind data MSVC would
// emit for one: a scope entry for __C_specific_handler that covers the call, names the filter
// below and lands on the "faulted" exit. Being frame-based, the guard is asked only after every
// handler inside the step (a game routine's own __except) has declined, and the system unwinds
// the step's frames before we return false. Nested guards and C++ exceptions need nothing more:
// the guard lives in the trampoline's frame and goes with it.
extern "C" bool rakoda_guarded_call(void (*step)(void*), void* context);

extern "C" LONG rakoda_fault_filter(EXCEPTION_POINTERS* info, void* /*frame*/) {
    return is_fault(info->ExceptionRecord->ExceptionCode) ? EXCEPTION_EXECUTE_HANDLER
                                                          : EXCEPTION_CONTINUE_SEARCH;
}

__asm__(R"(
    .text
    .p2align 4
    .globl rakoda_guarded_call
    .def rakoda_guarded_call; .scl 2; .type 32; .endef
    .seh_proc rakoda_guarded_call
rakoda_guarded_call:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %rcx, %rax
    movq %rdx, %rcx
.Lrakoda_guard_begin:
    callq *%rax
    nop
.Lrakoda_guard_end:
    movl $1, %eax
    addq $40, %rsp
    retq
.Lrakoda_guard_fault:
    xorl %eax, %eax
    addq $40, %rsp
    retq
    .seh_handler __C_specific_handler, @except
    .seh_handlerdata
    .long 1
    .rva .Lrakoda_guard_begin, .Lrakoda_guard_end, rakoda_fault_filter, .Lrakoda_guard_fault
    .text
    .seh_endproc
)");

bool run_fault_guarded(void (*step)(void*), void* context) {
    return rakoda_guarded_call(step, context);
}

#endif

}  // namespace rakoda::platform
