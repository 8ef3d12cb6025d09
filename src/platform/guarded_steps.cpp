// The guarded stores and routine calls, the same on every platform: each is one step handed to
// the platform's fault guard. The steps live in their own translation unit and are called
// through a pointer, so no store can be moved outside the guarded window.

#include <atomic>
#include <cstring>

#include "platform/code_patching.h"
#include "platform/fault_guard.h"
#include "platform/memory.h"

namespace rakoda::platform {
namespace {

// Relaxed order is enough for this counter: no other data is published through it.
std::atomic<std::uint64_t> read_calls{0};

struct StoreF32 {
    std::uint64_t address;
    float value;
};

// The words are borrowed, not copied: the caller's array must stay readable until the step ends.
struct StoreWords {
    std::uint64_t address;
    const std::uint32_t* words;
    std::size_t count;
};

struct OrByte {
    std::uint64_t address;
    std::uint8_t bits;
};

struct CompareExchange {
    std::uint64_t address;
    std::uint64_t expected;
    std::uint64_t desired;
    bool exchanged;
};

struct Call {
    const RoutineCall* call;
    std::uint64_t result;
};

void store_f32_step(void* context) {
    auto* s = static_cast<StoreF32*>(context);
    // The float's bits are copied unchanged so that the target gets one 32-bit volatile store;
    // 1.0f is written as 0x3F800000.
    std::uint32_t bits;
    std::memcpy(&bits, &s->value, sizeof(bits));
    *reinterpret_cast<volatile std::uint32_t*>(s->address) = bits;
}

void store_words_step(void* context) {
    auto* s = static_cast<StoreWords*>(context);
    auto* target = reinterpret_cast<volatile std::uint32_t*>(s->address);
    // Stores run in ascending order and nothing is rolled back: a fault at index 2 leaves words 0
    // and 1 written although the caller gets false. A count of 0 touches no memory.
    for (std::size_t i = 0; i < s->count; ++i) target[i] = s->words[i];
}

// Bits already set are kept: 0x41 combined with 0x06 becomes 0x47. The read and the write are two
// separate accesses, and a fault in either ends the step.
void or_byte_step(void* context) {
    auto* s = static_cast<OrByte*>(context);
    auto* target = reinterpret_cast<volatile std::uint8_t*>(s->address);
    *target = static_cast<std::uint8_t>(*target | s->bits);
}

void compare_exchange_step(void* context) {
    auto* s = static_cast<CompareExchange*>(context);
    // atomic_ref needs a suitably aligned word, so the address must be a multiple of 8 on the
    // usual 64-bit platforms.
    std::atomic_ref<std::uint64_t> word(*reinterpret_cast<std::uint64_t*>(s->address));
    // A failed exchange overwrites its expected argument with the value found; the local copy
    // takes that, and the found value is not reported.
    std::uint64_t expected = s->expected;
    s->exchanged = word.compare_exchange_strong(expected, s->desired, std::memory_order_acq_rel);
}

void call_step(void* context) {
    auto* c = static_cast<Call*>(context);
    c->result = invoke_game_routine(*c->call);
}

}  // namespace

void count_read_call() {
    read_calls.fetch_add(1, std::memory_order_relaxed);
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

bool guarded_compare_exchange(std::uint64_t address, std::uint64_t expected,
                              std::uint64_t desired, bool& exchanged) {
    CompareExchange s{address, expected, desired, false};
    const bool ok = run_fault_guarded(&compare_exchange_step, &s);
    // A true return with `exchanged` false means the word was reachable but held something else;
    // after a fault both are false.
    exchanged = ok && s.exchanged;
    return ok;
}

bool call_game_routine(const RoutineCall& call, std::uint64_t& result) {
    // Holds only a pointer to the caller's request, which is enough because the guarded step
    // finishes before this function returns.
    Call c{&call, 0};
    const bool ok = run_fault_guarded(&call_step, &c);
    // After a fault the caller's variable is set to 0, so no earlier result survives in it.
    result = ok ? c.result : 0;
    return ok;
}

}  // namespace rakoda::platform
