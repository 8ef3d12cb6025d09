#include "platform/memory.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace rakoda::platform {
namespace {

std::atomic<std::uint64_t> read_calls{0};

using WordFromWord = std::uint64_t (*)(std::uint64_t);
using WordFromTwoWords = std::uint64_t (*)(std::uint64_t, std::uint64_t);
using VoidWordReal = void (*)(std::uint64_t, float);

struct StoreF32 {
    std::uint64_t address;
    float value;
};

struct StoreWords {
    std::uint64_t address;
    const std::uint32_t* words;
    std::size_t count;
};

struct OrByte {
    std::uint64_t address;
    std::uint8_t bits;
};

struct Call {
    const RoutineCall* call;
    std::uint64_t result;
};

__declspec(noinline) void store_f32_step(void* context) {
    auto* s = static_cast<StoreF32*>(context);
    std::uint32_t bits;
    std::memcpy(&bits, &s->value, sizeof(bits));
    *reinterpret_cast<volatile std::uint32_t*>(s->address) = bits;
}

__declspec(noinline) void store_words_step(void* context) {
    auto* s = static_cast<StoreWords*>(context);
    auto* target = reinterpret_cast<volatile std::uint32_t*>(s->address);
    for (std::size_t i = 0; i < s->count; ++i) target[i] = s->words[i];
}

__declspec(noinline) void or_byte_step(void* context) {
    auto* s = static_cast<OrByte*>(context);
    auto* target = reinterpret_cast<volatile std::uint8_t*>(s->address);
    *target = static_cast<std::uint8_t>(*target | s->bits);
}

__declspec(noinline) void call_step(void* context) {
    auto* c = static_cast<Call*>(context);
    const RoutineCall& call = *c->call;
    switch (call.shape) {
        case RoutineShape::word_from_word:
            c->result = reinterpret_cast<WordFromWord>(call.address)(call.word[0]);
            break;
        case RoutineShape::word_from_two_words:
            c->result =
                reinterpret_cast<WordFromTwoWords>(call.address)(call.word[0], call.word[1]);
            break;
        case RoutineShape::void_word_real:
            reinterpret_cast<VoidWordReal>(call.address)(call.word[0], call.real[1]);
            c->result = 0;
            break;
    }
}

// Hardware faults and other error-severity exceptions, plus guard-page and misalignment
// warnings; C++ exceptions and debugger notifications are not ours to stop.
bool is_fault(DWORD code) {
    return (code & 0xF0000000u) == 0xC0000000u || code == STATUS_GUARD_PAGE_VIOLATION ||
           code == STATUS_DATATYPE_MISALIGNMENT;
}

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

}  // namespace

bool read_process_memory(std::uint64_t address, void* buffer, std::size_t size) {
    read_calls.fetch_add(1, std::memory_order_relaxed);
    SIZE_T copied = 0;
    const BOOL ok = ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<LPCVOID>(address),
                                      buffer, size, &copied);
    return ok != 0 && copied == size;
}

std::uint64_t read_system_calls() {
    return read_calls.load(std::memory_order_relaxed);
}

bool guarded_store_f32(std::uint64_t address, float value) {
    StoreF32 s{address, value};
    return run_fault_guarded(&store_f32_step, &s);
}

bool guarded_store_words(std::uint64_t address, const std::uint32_t* words, std::size_t count) {
    StoreWords s{address, words, count};
    return run_fault_guarded(&store_words_step, &s);
}

bool guarded_or_byte(std::uint64_t address, std::uint8_t bits) {
    OrByte s{address, bits};
    return run_fault_guarded(&or_byte_step, &s);
}

bool call_game_routine(const RoutineCall& call, std::uint64_t& result) {
    Call c{&call, 0};
    const bool ok = run_fault_guarded(&call_step, &c);
    result = ok ? c.result : 0;
    return ok;
}

bool query_memory_region(std::uint64_t address, MemoryRegion& out) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<LPCVOID>(address), &info, sizeof(info)) == 0) return false;
    out.base = reinterpret_cast<std::uint64_t>(info.BaseAddress);
    out.allocation_base = reinterpret_cast<std::uint64_t>(info.AllocationBase);
    out.size = info.RegionSize;
    out.state = static_cast<std::uint32_t>(info.State);
    out.protect = static_cast<std::uint32_t>(info.Protect);
    return true;
}

}  // namespace rakoda::platform
