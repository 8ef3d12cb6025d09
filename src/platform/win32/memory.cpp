/*
 * Reads memory, calls routines by address and describes memory regions through the Windows API.
 * Reads go through ReadProcessMemory on the own process, which reports an unreadable range as a
 * failure instead of raising a fault. Routine calls pick a function pointer type from the call's
 * shape, so the compiler places each argument where the routine expects it.
 */
#include "platform/memory.h"

#include <windows.h>

#include <cstring>

#include "platform/fault_guard.h"

namespace rakoda::platform {
namespace {

using WordFromWord = std::uint64_t (*)(std::uint64_t);
using WordFromTwoWords = std::uint64_t (*)(std::uint64_t, std::uint64_t);
using VoidWordReal = void (*)(std::uint64_t, float);
using VoidWordRealReal = void (*)(std::uint64_t, float, float);
using VoidWordRealWord = void (*)(std::uint64_t, float, std::uint64_t);
using WordFromThreeWords = std::uint64_t (*)(std::uint64_t, std::uint64_t, std::uint64_t);

}  // namespace

bool read_process_memory(std::uint64_t address, void* buffer, std::size_t size) {
    count_read_call();
    SIZE_T copied = 0;
    const BOOL ok = ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<LPCVOID>(address),
                                      buffer, size, &copied);
    // Success requires the full size, so callers need not handle a short read.
    return ok != 0 && copied == size;
}

std::uint64_t invoke_game_routine(const RoutineCall& call) {
    switch (call.shape) {
        case RoutineShape::word_from_word:
            return reinterpret_cast<WordFromWord>(call.address)(call.word[0]);
        case RoutineShape::word_from_two_words:
            return reinterpret_cast<WordFromTwoWords>(call.address)(call.word[0], call.word[1]);
        case RoutineShape::void_word_real:
            // Indexes are argument positions, not a count of reals. In the x64 convention the
            // position selects the register, so the float in second place is real[1] and word[1]
            // goes unused.
            reinterpret_cast<VoidWordReal>(call.address)(call.word[0], call.real[1]);
            return 0;
        case RoutineShape::void_word_real_real:
            reinterpret_cast<VoidWordRealReal>(call.address)(call.word[0], call.real[1],
                                                             call.real[2]);
            return 0;
        case RoutineShape::void_word_real_word:
            reinterpret_cast<VoidWordRealWord>(call.address)(call.word[0], call.real[1],
                                                             call.word[2]);
            return 0;
        case RoutineShape::word_from_three_words:
            return reinterpret_cast<WordFromThreeWords>(call.address)(call.word[0], call.word[1],
                                                                      call.word[2]);
    }
    // Reached only for a shape value outside the cases above; nothing has been called then.
    return 0;
}

bool query_memory_region(std::uint64_t address, MemoryRegion& out) {
    MEMORY_BASIC_INFORMATION info{};
    // The query rounds address down to its page: for 0x12345 the base is 0x12000, and the size
    // counts from there.
    if (VirtualQuery(reinterpret_cast<LPCVOID>(address), &info, sizeof(info)) == 0) return false;
    out.base = reinterpret_cast<std::uint64_t>(info.BaseAddress);
    out.allocation_base = reinterpret_cast<std::uint64_t>(info.AllocationBase);
    out.size = info.RegionSize;
    out.state = static_cast<std::uint32_t>(info.State);
    out.protect = static_cast<std::uint32_t>(info.Protect);
    return true;
}

}  // namespace rakoda::platform
