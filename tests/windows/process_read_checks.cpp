// The world's ReadProcessMemory for this process, answered as Windows answers it (Wine's own
// copies from pages Windows will not read), and the redirect of a module's import slots to it.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "check.h"
#include "platform/memory.h"
#include "sim/os/short_reads.h"
#include "sim/os/win32/process_reads.h"

namespace rakoda::wintest {
namespace {

using vornsim::os::win32::read_process_memory_as_windows;

constexpr std::size_t kPage = 4096;

// Two pages reserved together: the first committed read-write and filled, the second left to
// each case.
class TwoPages {
  public:
    TwoPages() : base_(static_cast<unsigned char*>(
                     VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE, PAGE_NOACCESS))) {
        VirtualAlloc(base_, kPage, MEM_COMMIT, PAGE_READWRITE);
        for (std::size_t i = 0; i < kPage; ++i) base_[i] = static_cast<unsigned char>(i * 7);
    }
    ~TwoPages() { VirtualFree(base_, 0, MEM_RELEASE); }
    TwoPages(const TwoPages&) = delete;
    TwoPages& operator=(const TwoPages&) = delete;

    unsigned char* first() const { return base_; }
    unsigned char* second() const { return base_ + kPage; }
    bool commit_second(DWORD protection) const {
        return VirtualAlloc(second(), kPage, MEM_COMMIT, protection) != nullptr;
    }

  private:
    unsigned char* base_;
};

struct ShortCase {
    const char* name;
    // Sets the pages up; returns the address read from, 16 bytes long, and the prefix expected.
    const unsigned char* (*prepare)(const TwoPages&, std::size_t& prefix);
};

const unsigned char* across_into_second(const TwoPages& pages, std::size_t& prefix) {
    prefix = 8;
    return pages.second() - 8;
}

const ShortCase short_cases[] = {
    {"into a no-access page",
     [](const TwoPages& p, std::size_t& prefix) {
         p.commit_second(PAGE_NOACCESS);
         return across_into_second(p, prefix);
     }},
    {"into a guard page",
     [](const TwoPages& p, std::size_t& prefix) {
         p.commit_second(PAGE_READWRITE | PAGE_GUARD);
         return across_into_second(p, prefix);
     }},
    {"into reserved memory",
     [](const TwoPages& p, std::size_t& prefix) { return across_into_second(p, prefix); }},
    {"into decommitted memory",
     [](const TwoPages& p, std::size_t& prefix) {
         p.commit_second(PAGE_READWRITE);
         VirtualFree(p.second(), kPage, MEM_DECOMMIT);
         return across_into_second(p, prefix);
     }},
    {"across a marked address",
     [](const TwoPages& p, std::size_t& prefix) {
         p.commit_second(PAGE_READWRITE);
         vornsim::os::mark_short_read(reinterpret_cast<std::uint64_t>(p.first() + 100));
         prefix = 4;
         return static_cast<const unsigned char*>(p.first() + 96);
     }},
    {"from a no-access page",
     [](const TwoPages& p, std::size_t& prefix) {
         DWORD previous = 0;
         VirtualProtect(p.first(), kPage, PAGE_NOACCESS, &previous);
         prefix = 0;
         return static_cast<const unsigned char*>(p.first() + 16);
     }},
};

void check_short_reads() {
    for (const ShortCase& c : short_cases) {
        TwoPages pages;
        std::size_t prefix = 0;
        const unsigned char* from = c.prepare(pages, prefix);
        // Twice: the count reported is the copied one on one read and 0 on the other.
        std::set<SIZE_T> counts;
        for (int read = 0; read < 2; ++read) {
            unsigned char buffer[16];
            std::memset(buffer, 0xEE, sizeof(buffer));
            SIZE_T count = 99;
            SetLastError(0);
            const BOOL ok = read_process_memory_as_windows(GetCurrentProcess(), from, buffer,
                                                           sizeof(buffer), &count);
            const DWORD error = GetLastError();
            if (!CHECK(!ok && error == ERROR_PARTIAL_COPY)) std::printf("  case: %s\n", c.name);
            counts.insert(count);
            // The readable bytes are copied, nothing after them is touched.
            if (!CHECK(std::memcmp(buffer, from, prefix) == 0 && buffer[prefix] == 0xEE &&
                       buffer[15] == 0xEE))
                std::printf("  case: %s\n", c.name);
        }
        if (!CHECK(counts == (std::set<SIZE_T>{prefix, 0}))) std::printf("  case: %s\n", c.name);
        vornsim::os::clear_short_reads();
    }
}

void check_whole_reads() {
    TwoPages pages;
    CHECK(pages.commit_second(PAGE_READONLY));
    unsigned char buffer[16] = {};
    SIZE_T count = 0;
    CHECK(read_process_memory_as_windows(GetCurrentProcess(), pages.second() - 8, buffer,
                                         sizeof(buffer), &count));
    CHECK(count == sizeof(buffer));
    CHECK(std::memcmp(buffer, pages.second() - 8, sizeof(buffer)) == 0);

    // A guard page is left a guard page: the read never touched it.
    TwoPages guarded;
    CHECK(guarded.commit_second(PAGE_READWRITE | PAGE_GUARD));
    CHECK(!read_process_memory_as_windows(GetCurrentProcess(), guarded.second(), buffer, 4,
                                          nullptr));
    MEMORY_BASIC_INFORMATION info{};
    CHECK(VirtualQuery(guarded.second(), &info, sizeof(info)) != 0);
    CHECK((info.Protect & PAGE_GUARD) != 0);
}

// The guarded read of the platform code in this program, through its own import slot.
void check_redirect() {
    TwoPages pages;
    pages.commit_second(PAGE_NOACCESS);
    const auto marked = reinterpret_cast<std::uint64_t>(pages.first() + 32);
    vornsim::os::mark_short_read(marked);
    std::uint64_t word = 0;
    {
        const vornsim::os::win32::WindowsProcessReads redirect(GetModuleHandleW(nullptr));
        CHECK(redirect.slot_count() == 1);
        CHECK(!platform::read_process_memory(marked - 4, &word, sizeof(word)));
        CHECK(!platform::read_process_memory(
            reinterpret_cast<std::uint64_t>(pages.second() - 4), &word, sizeof(word)));
        CHECK(platform::read_process_memory(marked - 8, &word, sizeof(word)));
    }
    // Put back: the system's own read knows nothing of the marks.
    CHECK(platform::read_process_memory(marked - 4, &word, sizeof(word)));
    vornsim::os::clear_short_reads();
}

}  // namespace

void check_windows_reads() {
    check_short_reads();
    check_whole_reads();
    check_redirect();
}

}  // namespace rakoda::wintest
