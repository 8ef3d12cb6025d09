#include "sim/os/routines.h"

#include <mutex>
#include <unordered_map>

namespace vornsim::os {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, RoutineHandler> handlers;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_routine(std::uint64_t address, RoutineHandler handler) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.handlers[address] = std::move(handler);
}

void unregister_routine(std::uint64_t address) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.handlers.erase(address);
}

std::uint64_t call_routine(std::uint64_t address, const RoutineArgs& args) {
    // A fault inside a handler leaves by a jump past this frame, so nothing here may need a
    // destructor: the handler is called through a pointer into the registry, outside the lock.
    const RoutineHandler* handler = nullptr;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.handlers.find(address);
        if (it != r.handlers.end()) handler = &it->second;
    }
    if (handler == nullptr) raise_access_fault();
    return (*handler)(args);
}

}  // namespace vornsim::os
