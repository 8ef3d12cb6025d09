// The fault guard around stores and game-routine calls, and the region walk. Guarded reads are
// checked in process_read_checks.cpp, through the world's answer to them: Wine's own
// ReadProcessMemory of the process ignores page protection.

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "check.h"
#include "geometry/game_image.h"
#include "geometry/game_memory.h"
#include "geometry/game_routines.h"
#include "platform/memory.h"

namespace rakoda::wintest {
namespace {

float stored_real = 0;
std::uint64_t stored_word = 0;

std::uint64_t add_one(std::uint64_t value) {
    return value + 1;
}

std::uint64_t difference(std::uint64_t first, std::uint64_t second) {
    return first - second;
}

void keep(std::uint64_t word, float real) {
    stored_word = word;
    stored_real = real;
}

float stored_second_real = 0;
std::uint64_t stored_flag = 0;

void keep_two_reals(std::uint64_t word, float first, float second) {
    stored_word = word;
    stored_real = first;
    stored_second_real = second;
}

void keep_real_and_flag(std::uint64_t word, float real, bool flag) {
    stored_word = word;
    stored_real = real;
    stored_flag = flag ? 1 : 0;
}

std::uint64_t weigh(std::uint64_t a, std::uint64_t b, bool c) {
    return a * 100 + b * 10 + (c ? 1 : 0);
}

std::uint64_t address_of(const void* p) {
    return reinterpret_cast<std::uint64_t>(p);
}

template <typename Function>
std::uint64_t address_of_function(Function* function) {
    return reinterpret_cast<std::uint64_t>(function);
}

// One page of its own, so that its protection can change without touching anything else.
class Page {
  public:
    Page() : bytes_(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
    ~Page() { VirtualFree(bytes_, 0, MEM_RELEASE); }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    bool protect(DWORD protection) {
        DWORD previous = 0;
        return VirtualProtect(bytes_, 4096, protection, &previous) != 0;
    }
    std::uint64_t address() const { return address_of(bytes_); }
    float first_real() const {
        float value;
        std::memcpy(&value, bytes_, sizeof(value));
        return value;
    }

  private:
    void* bytes_;
};

void check_guarded_stores() {
    Page page;
    CHECK(store_game_f32(page.address(), 1.5f));
    CHECK(page.first_real() == 1.5f);

    CHECK(page.protect(PAGE_READONLY));
    for (int attempt = 0; attempt < 3; ++attempt) CHECK(!store_game_f32(page.address(), 9.0f));
    CHECK(!store_game_basis(page.address(), Basis{}));
    CHECK(!or_game_byte(page.address(), 0x80));
    CHECK(page.first_real() == 1.5f);

    // A guard page faults once, with a warning rather than an error; the guard stops it too.
    CHECK(page.protect(PAGE_READWRITE | PAGE_GUARD));
    CHECK(!store_game_f32(page.address(), 9.0f));
    CHECK(page.first_real() == 1.5f);

    // After the faults the guard still lets good stores through.
    CHECK(page.protect(PAGE_READWRITE));
    CHECK(store_game_f32(page.address(), 2.5f));
    CHECK(page.first_real() == 2.5f);
}

void check_guarded_calls() {
    std::uint64_t result = 7;
    CHECK(call_game_word(address_of_function(&add_one), 0, 41, result));
    CHECK(result == 42);
    CHECK(call_game_word2(address_of_function(&difference), 0, 50, 8, result));
    CHECK(result == 42);
    CHECK(call_game_word_real(address_of_function(&keep), 0, 99, -0.25f));
    CHECK(stored_word == 99 && stored_real == -0.25f);
    CHECK(call_game_word_real_real(address_of_function(&keep_two_reals), 0, 7, 0.5f, 1.25f));
    CHECK(stored_word == 7 && stored_real == 0.5f && stored_second_real == 1.25f);
    CHECK(call_game_word_real_word(address_of_function(&keep_real_and_flag), 0, 8, 2.5f, 1));
    CHECK(stored_word == 8 && stored_real == 2.5f && stored_flag == 1);
    CHECK(call_game_word3(address_of_function(&weigh), 0, 3, 2, 1, result));
    CHECK(result == 321);

    // A plain return instruction in a page that may not run code.
    Page page;
    const std::uint32_t ret = 0xC3;
    CHECK(store_game_f32(page.address(), 0.0f));
    CHECK(platform::guarded_store_words(page.address(), &ret, 1));
    result = 7;
    CHECK(!call_game_word(page.address(), 0, 41, result));
    CHECK(result == 0);
    CHECK(call_game_word(address_of_function(&add_one), 0, 1, result));
    CHECK(result == 2);
}

void check_walk() {
    // The walk the image scan makes, from the lowest address upward.
    const std::uint64_t exe = address_of(GetModuleHandleW(nullptr));
    platform::MemoryRegion region;
    bool found = false;
    std::uint64_t address = 0x10000;
    while (platform::query_memory_region(address, region)) {
        if (region.base == exe) {
            found = is_image_candidate(region);
            break;
        }
        const std::uint64_t next = region.base + region.size;
        if (next <= address) break;
        address = next;
    }
    CHECK(found);

    platform::MemoryRegion code;
    CHECK(platform::query_memory_region(address_of_function(&add_one), code));
    CHECK(code.allocation_base == exe);
    CHECK(code.state == platform::kMemCommit);
    CHECK((code.protect & (platform::kPageExecute | platform::kPageExecuteRead)) != 0);

    // This program is no game: the whole address space is walked and nothing is found.
    CHECK(!scan_game_image().has_value());
}

}  // namespace

void check_fault_guard() {
    check_guarded_stores();
    check_guarded_calls();
}

void check_region_walk() {
    check_walk();
}

}  // namespace rakoda::wintest
