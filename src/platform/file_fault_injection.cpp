/*
 * Holds at most one pending failure for each kind of file operation, as a flag and an error code.
 * A test arms it, and the next matching operation takes it and clears the flag. The flag can be
 * read without the mutex, but the error code is only touched under it.
 */
#include "platform/file_fault_injection.h"

#include <array>
#include <atomic>
#include <mutex>

namespace rakoda::platform {
namespace {

constexpr auto kOperationCount = static_cast<std::size_t>(FileOperation::count);

std::array<std::atomic<bool>, kOperationCount> armed{};
std::array<std::error_code, kOperationCount> armed_errors;  // guarded by armed_mutex
std::mutex armed_mutex;

std::size_t slot(FileOperation operation) { return static_cast<std::size_t>(operation); }

}  // namespace

void fail_next_file_operation(FileOperation operation, std::error_code error) {
    std::lock_guard lock(armed_mutex);
    armed_errors[slot(operation)] = error;
    armed[slot(operation)].store(true, std::memory_order_release);
}

void clear_file_failures() {
    std::lock_guard lock(armed_mutex);
    for (std::atomic<bool>& flag : armed) flag.store(false, std::memory_order_relaxed);
}

std::error_code take_file_failure(FileOperation operation) {
    if (!armed[slot(operation)].load(std::memory_order_relaxed)) return {};
    std::lock_guard lock(armed_mutex);
    // Tested again under the lock, since another thread may have taken or cleared the failure
    // after the first load.
    if (!armed[slot(operation)].exchange(false, std::memory_order_acquire)) return {};
    return armed_errors[slot(operation)];
}

}  // namespace rakoda::platform
