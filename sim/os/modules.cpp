/*
 * Keeps the main module's base in an atomic, and pins, refused addresses and pending rewrites in
 * one registry behind a mutex. Tests fill in the refusals and rewrites beforehand; a protection
 * change then asks protection_change_refused and, once it has succeeded, calls take_rewrite.
 */
#include "sim/os/modules.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace vornsim::os {
namespace {

std::atomic<std::uint64_t> g_main_module{0};

struct Registry {
    std::mutex mutex;
    std::vector<std::uint64_t> pins;
    std::set<std::uint64_t> refused;
    std::map<std::uint64_t, std::uint64_t> rewrites;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

std::uint64_t main_module() {
    return g_main_module.load();
}

void set_main_module(std::uint64_t base) {
    g_main_module.store(base);
}

void record_module_pin(std::uint64_t address) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.pins.push_back(address);
}

std::vector<std::uint64_t> pinned_addresses() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.pins;
}

void clear_module_pins() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.pins.clear();
}

void refuse_protection_change(std::uint64_t address, bool refuse) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (refuse)
        r.refused.insert(address);
    else
        r.refused.erase(address);
}

bool protection_change_refused(std::uint64_t address, std::uint64_t size) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The first refused address at or above the start decides, and the end is exclusive: for
    // 0x1000 and size 0x10, 0x100F refuses and 0x1010 does not.
    const auto it = r.refused.lower_bound(address);
    return it != r.refused.end() && *it < address + size;
}

void rewrite_after_protection_change(std::uint64_t address, std::uint64_t value) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.rewrites[address] = value;
}

void take_rewrite(std::uint64_t address, std::uint64_t size) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.rewrites.lower_bound(address);
    // Only the lowest pending address in the range is handled; others wait for a later call.
    if (it == r.rewrites.end() || it->first >= address + size) return;
    // An atomic store, since other threads may be reading the word; the address must be mapped,
    // writable and aligned for 64 bits.
    std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(it->first)).store(it->second);
    r.rewrites.erase(it);
}

}  // namespace vornsim::os
