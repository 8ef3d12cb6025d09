#pragma once
// The own process's memory as the OS shows it: reads that report failure instead of faulting,
// steps that turn a hardware fault into a false result, the region walk and game-routine calls.

#include <cstddef>
#include <cstdint>

namespace rakoda::platform {

// One system call; true only when all `size` bytes were copied.
bool read_process_memory(std::uint64_t address, void* buffer, std::size_t size);

// How many read system calls were made so far (for measurement).
std::uint64_t read_system_calls();

// Each store runs inside the fault guard: a fault makes it false and the process goes on.
bool guarded_store_f32(std::uint64_t address, float value);
bool guarded_store_words(std::uint64_t address, const std::uint32_t* words, std::size_t count);
bool guarded_or_byte(std::uint64_t address, std::uint8_t bits);

inline constexpr std::uint32_t kMemCommit = 0x1000;
inline constexpr std::uint32_t kMemFree = 0x10000;
inline constexpr std::uint32_t kPageNoAccess = 0x01;
inline constexpr std::uint32_t kPageReadOnly = 0x02;
inline constexpr std::uint32_t kPageReadWrite = 0x04;
inline constexpr std::uint32_t kPageExecute = 0x10;
inline constexpr std::uint32_t kPageExecuteRead = 0x20;
inline constexpr std::uint32_t kPageExecuteReadWrite = 0x40;
inline constexpr std::uint32_t kPageGuard = 0x100;

struct MemoryRegion {
    std::uint64_t base = 0;
    std::uint64_t allocation_base = 0;
    std::uint64_t size = 0;
    std::uint32_t state = 0;
    std::uint32_t protect = 0;
};

// The region that holds `address`; false when the OS reports nothing there.
bool query_memory_region(std::uint64_t address, MemoryRegion& out);

// The calling shapes of the game routines, in the platform's 64-bit calling convention.
enum class RoutineShape {
    word_from_word,         // u64 (u64)
    word_from_two_words,    // u64 (u64, u64)
    void_word_real,         // void (u64, float)
    void_word_real_real,    // void (u64, float, float)
    void_word_real_word,    // void (u64, float, u64)
    word_from_three_words,  // u64 (u64, u64, u64)
};

// Arguments by position: slot i is either word[i] or real[i], as the shape says.
struct RoutineCall {
    std::uint64_t address = 0;
    RoutineShape shape = RoutineShape::word_from_word;
    std::uint64_t word[4]{};
    float real[4]{};
};

// Calls the routine inside the fault guard; false on a fault. `result` is 0 for void shapes.
bool call_game_routine(const RoutineCall& call, std::uint64_t& result);

}  // namespace rakoda::platform
