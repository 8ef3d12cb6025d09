// The fault guard is frame-based: a routine that handles its own fault keeps its result, an
// unhandled fault unwinds the routine's frames, guards nest, and a step left by a C++ exception
// leaves nothing behind.

#include <excpt.h>
#include <windows.h>

#include <cstdint>
#include <stdexcept>

#include "check.h"
#include "geometry/game_routines.h"
#include "platform/fault_guard.h"

namespace {

// Never mapped: the first 64 KiB of the address space.
volatile std::uint32_t* volatile unmapped = reinterpret_cast<volatile std::uint32_t*>(0x40);

int own_faults_handled = 0;
int cleanups_run = 0;

__attribute__((noinline)) void read_word(volatile std::uint32_t* address) {
    (void)*address;
}

// Called through a pointer, so that the compiler must assume it may throw and may clobber
// every volatile register: the routines below keep what they need across it as a game's would.
void (*volatile probe)(volatile std::uint32_t*) = &read_word;

}  // namespace

// The filter of the routine below, named by its unwind data.
extern "C" LONG own_fault_filter(EXCEPTION_POINTERS* info, void*) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    ++own_faults_handled;
    return EXCEPTION_EXECUTE_HANDLER;
}

namespace {

// As game code does: probe memory, handle the access violation, go on and return a result.
__attribute__((noinline)) std::uint64_t probing_routine(std::uint64_t value) {
    volatile std::uint64_t kept = value;
    __try1(own_fault_filter) probe(unmapped);
    __except1;
    return kept * 2;
}

}  // namespace

// What a routine's __finally does: runs while the system unwinds the routine's frame.
extern "C" void routine_cleanup(BOOLEAN /*abnormal*/, void* /*frame*/) {
    ++cleanups_run;
}

// u64 (u64): reads address 0x40 inside a scope whose termination handler is routine_cleanup,
// as MSVC emits for __try/__finally; the fault is not handled here.
extern "C" std::uint64_t faulting_routine(std::uint64_t value);
__asm__(R"(
    .text
    .p2align 4
    .def faulting_routine; .scl 2; .type 32; .endef
    .seh_proc faulting_routine
faulting_routine:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
.Lcleanup_begin:
    movl 0x40, %eax
    nop
.Lcleanup_end:
    movq %rcx, %rax
    addq $40, %rsp
    retq
    .seh_handler __C_specific_handler, @unwind, @except
    .seh_handlerdata
    .long 1
    .rva .Lcleanup_begin, .Lcleanup_end, routine_cleanup
    .long 0
    .text
    .seh_endproc
)");

namespace {

template <typename Function>
std::uint64_t address_of(Function* function) {
    return reinterpret_cast<std::uint64_t>(function);
}

void fault(void*) {
    probe(unmapped);
}

void nothing(void*) {}

struct Nested {
    bool inner = true;
    bool after_inner = false;
    void (*inner_step)(void*) = nullptr;
};

void outer_step(void* context) {
    auto* n = static_cast<Nested*>(context);
    n->inner = rakoda::platform::run_fault_guarded(n->inner_step, nullptr);
    n->after_inner = true;
    probe(unmapped);  // must reach this guard, not the inner one that has returned
}

void throwing_step(void*) {
    throw std::runtime_error("left by an exception");
}

}  // namespace

namespace rakoda::wintest {

void check_guard_frames() {
    std::uint64_t result = 0;
    CHECK(call_game_word(address_of(&probing_routine), 0, 21, result));
    CHECK(result == 42);
    CHECK(own_faults_handled == 1);

    result = 7;
    CHECK(!call_game_word(address_of(&faulting_routine), 0, 5, result));
    CHECK(result == 0);
    CHECK(cleanups_run == 1);

    for (auto* inner : {&fault, &nothing}) {
        Nested n;
        n.inner_step = inner;
        CHECK(!platform::run_fault_guarded(&outer_step, &n));
        CHECK(n.inner == (inner == &nothing));
        CHECK(n.after_inner);
    }

    bool thrown = false;
    try {
        platform::run_fault_guarded(&throwing_step, nullptr);
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    CHECK(thrown);
    // A later fault on this thread outside any guard goes to the handler that is really there.
    own_faults_handled = 0;
    CHECK(probing_routine(4) == 8);
    CHECK(own_faults_handled == 1);
    CHECK(platform::run_fault_guarded(&nothing, nullptr));
}

}  // namespace rakoda::wintest
