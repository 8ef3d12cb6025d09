#pragma once
// What rewriting the game's import slots needs from the system: where the main executable
// lies, changing a page's protection, and keeping a module loaded for good.

#include <cstddef>
#include <cstdint>

namespace rakoda::platform {

// Base address of the process's main executable; 0 when there is none.
std::uint64_t main_executable_base();

// Sets the protection (a kPage* value of memory.h) of the pages that hold the range; `old` is
// the protection they had. False when the system refuses.
bool change_protection(std::uint64_t address, std::size_t size, std::uint32_t protection,
                       std::uint32_t& old);

// Pins the module that contains `address`: it is never unloaded while the process lives.
bool pin_module_containing(const void* address);

// Compare-exchange of one 64-bit word inside the fault guard; false after a fault. `exchanged`
// tells whether the word held `expected` (and now holds `desired`).
bool guarded_compare_exchange(std::uint64_t address, std::uint64_t expected, std::uint64_t desired,
                              bool& exchanged);

}  // namespace rakoda::platform
