#include "platform/memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/posix/fault_guard.h"
#include "sim/os/routines.h"
#include "sim/os/short_reads.h"

namespace rakoda::platform {
namespace {

std::atomic<std::uint64_t> read_calls{0};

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

void store_f32_step(void* context) {
    auto* s = static_cast<StoreF32*>(context);
    std::uint32_t bits;
    std::memcpy(&bits, &s->value, sizeof(bits));
    *reinterpret_cast<volatile std::uint32_t*>(s->address) = bits;
}

void store_words_step(void* context) {
    auto* s = static_cast<StoreWords*>(context);
    auto* target = reinterpret_cast<volatile std::uint32_t*>(s->address);
    for (std::size_t i = 0; i < s->count; ++i) target[i] = s->words[i];
}

void or_byte_step(void* context) {
    auto* s = static_cast<OrByte*>(context);
    auto* target = reinterpret_cast<volatile std::uint8_t*>(s->address);
    *target = static_cast<std::uint8_t>(*target | s->bits);
}

void call_step(void* context) {
    auto* c = static_cast<Call*>(context);
    vornsim::os::RoutineArgs args;
    std::memcpy(args.word, c->call->word, sizeof(args.word));
    std::memcpy(args.real, c->call->real, sizeof(args.real));
    c->result = vornsim::os::call_routine(c->call->address, args);
}

std::uint32_t protection_of(const char perms[4]) {
    const bool r = perms[0] == 'r', w = perms[1] == 'w', x = perms[2] == 'x';
    if (x) return w ? kPageExecuteReadWrite : (r ? kPageExecuteRead : kPageExecute);
    if (w) return kPageReadWrite;
    return r ? kPageReadOnly : kPageNoAccess;
}

constexpr std::uint64_t kUserSpaceEnd = 0x800000000000;

}  // namespace

bool read_process_memory(std::uint64_t address, void* buffer, std::size_t size) {
    read_calls.fetch_add(1, std::memory_order_relaxed);
    iovec local{buffer, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    const ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (copied < 0) return false;
    const std::size_t reported =
        vornsim::os::readable_prefix(address, static_cast<std::size_t>(copied));
    return reported == size;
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

// Each mapping of /proc/self/maps is reported as a region that starts its allocation; the gaps
// between them are free.
bool query_memory_region(std::uint64_t address, MemoryRegion& out) {
    if (address >= kUserSpaceEnd) return false;
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return false;
    bool found = false;
    char line[512];
    bool line_start = true;  // a long path name comes in several pieces; only the first counts
    while (std::fgets(line, sizeof(line), maps) != nullptr) {
        const bool parse = line_start;
        line_start = std::strchr(line, '\n') != nullptr;
        if (!parse) continue;
        std::uint64_t start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%" SCNx64 "-%" SCNx64 " %4s", &start, &end, perms) != 3) continue;
        if (address < start) {
            out = MemoryRegion{address, 0, start - address, kMemFree, kPageNoAccess};
            found = true;
            break;
        }
        if (address < end) {
            out = MemoryRegion{start, start, end - start, kMemCommit, protection_of(perms)};
            found = true;
            break;
        }
    }
    std::fclose(maps);
    if (!found) out = MemoryRegion{address, 0, kUserSpaceEnd - address, kMemFree, kPageNoAccess};
    return true;
}

}  // namespace rakoda::platform
