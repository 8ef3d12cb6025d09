#include "sim/os/routine_code.h"

#include <algorithm>
#include <stdexcept>

#include "sim/os/routines.h"
#include "sim/os/win32/routine_bodies.h"

// Every routine body continues here with r11 holding the routine's address: the arguments by
// position (rcx, rdx, r8, r9 and xmm0 to xmm3, as the 64-bit calling convention passes them) go
// into a RoutineArgs on the stack for the registry. It has unwind data of its own, so that a
// fault raised by a handler unwinds through it to the plugin's guard.
extern "C" std::uint64_t vornsim_routine_dispatch();

extern "C" std::uint64_t vornsim_run_routine(std::uint64_t address,
                                             const vornsim::os::RoutineArgs* args) {
    return vornsim::os::call_routine(address, *args);
}

static_assert(sizeof(vornsim::os::RoutineArgs) == 48 &&
              offsetof(vornsim::os::RoutineArgs, real) == 32);

__asm__(R"(
    .text
    .p2align 4
    .globl vornsim_routine_dispatch
    .def vornsim_routine_dispatch; .scl 2; .type 32; .endef
    .seh_proc vornsim_routine_dispatch
vornsim_routine_dispatch:
    subq $88, %rsp
    .seh_stackalloc 88
    .seh_endprologue
    movq %rcx, 32(%rsp)
    movq %rdx, 40(%rsp)
    movq %r8, 48(%rsp)
    movq %r9, 56(%rsp)
    movss %xmm0, 64(%rsp)
    movss %xmm1, 68(%rsp)
    movss %xmm2, 72(%rsp)
    movss %xmm3, 76(%rsp)
    movq %r11, %rcx
    leaq 32(%rsp), %rdx
    callq vornsim_run_routine
    nop
    addq $88, %rsp
    retq
    .seh_endproc
)");

namespace vornsim::os {

struct RoutineCode::Laid {
    std::vector<win32::RoutineTarget> targets;
    std::unique_ptr<win32::RoutineBodies> bodies;
};

RoutineCode::RoutineCode(std::uint64_t image_base, const std::vector<std::uint64_t>& rvas)
    : laid_(std::make_unique<Laid>()) {
    // In address order: the unwind data is registered in this order, and the system looks a
    // function up in that table by binary search within the range up to its last entry's end
    // (Wine's bound); out of order, a frame of a routine past it unwinds as a leaf and a fault
    // in it meets stale return addresses instead of the plugin's guard.
    std::vector<std::uint64_t> sorted = rvas;
    std::sort(sorted.begin(), sorted.end());
    for (std::uint64_t rva : sorted)
        laid_->targets.push_back({rva, reinterpret_cast<const void*>(&vornsim_routine_dispatch)});
    laid_->bodies = std::make_unique<win32::RoutineBodies>(
        reinterpret_cast<unsigned char*>(image_base), laid_->targets);
    if (!laid_->bodies->ready()) throw std::runtime_error("the routines' code cannot be laid");
}

RoutineCode::~RoutineCode() = default;

void RoutineCode::set_faulting(std::uint64_t rva, bool faulting) {
    laid_->bodies->fault_at_entry(rva, faulting);
}

}  // namespace vornsim::os
