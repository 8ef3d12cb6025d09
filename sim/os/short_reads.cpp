/*
 * Holds an ordered set of marked addresses and cuts reads off at the first mark they cover. An
 * atomic flag mirrors whether the set is empty and is written under the lock.
 */
#include "sim/os/short_reads.h"

#include <atomic>
#include <mutex>
#include <set>

namespace vornsim::os {
namespace {

std::mutex marks_mutex;
std::set<std::uint64_t> marks;
std::atomic<bool> any_marks{false};  // keeps the unmarked path free of the lock

}  // namespace

void mark_short_read(std::uint64_t address) {
    std::lock_guard lock(marks_mutex);
    marks.insert(address);
    any_marks = true;
}

void unmark_short_read(std::uint64_t address) {
    std::lock_guard lock(marks_mutex);
    marks.erase(address);
    any_marks = !marks.empty();
}

void clear_short_reads() {
    std::lock_guard lock(marks_mutex);
    marks.clear();
    any_marks = false;
}

std::size_t readable_prefix(std::uint64_t address, std::size_t size) {
    if (!any_marks.load(std::memory_order_relaxed)) return size;
    std::lock_guard lock(marks_mutex);
    // The lowest mark in the range decides: 16 bytes at 0x1000 with a mark at 0x1004 give 4, and a
    // mark at 0x1000 gives 0.
    const auto it = marks.lower_bound(address);
    if (it == marks.end() || *it >= address + size) return size;
    return static_cast<std::size_t>(*it - address);
}

}  // namespace vornsim::os
