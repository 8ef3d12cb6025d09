#include "platform/process.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace rakoda::platform {
namespace {

// Asked once instead of at every guarded read (getpid is a system call of its own); a forked
// child asks again.
std::atomic<std::uint32_t> cached_id{0};

void forget_id() {
    cached_id.store(0, std::memory_order_relaxed);
}

}  // namespace

std::uint32_t process_id() {
    std::uint32_t id = cached_id.load(std::memory_order_relaxed);
    if (id == 0) {
        static const bool forgotten_at_fork = pthread_atfork(nullptr, nullptr, forget_id) == 0;
        (void)forgotten_at_fork;
        id = static_cast<std::uint32_t>(::getpid());
        cached_id.store(id, std::memory_order_relaxed);
    }
    return id;
}

}  // namespace rakoda::platform
