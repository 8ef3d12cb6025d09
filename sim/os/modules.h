#pragma once
// The process's modules as the stand-in kernel32 shows them: the main executable (the game's
// image), modules pinned for good, and pages whose protection the system refuses to change.

#include <cstdint>
#include <vector>

namespace vornsim::os {

// 0 while no game image is loaded.
std::uint64_t main_module();
void set_main_module(std::uint64_t base);

// Addresses whose module someone pinned, in order.
void record_module_pin(std::uint64_t address);
std::vector<std::uint64_t> pinned_addresses();
void clear_module_pins();

// A protection change of a range holding `address` fails, as it would on a page the system
// keeps locked.
void refuse_protection_change(std::uint64_t address, bool refuse);
bool protection_change_refused(std::uint64_t address, std::uint64_t size);

// The next protection change of a range holding `address` is followed by `value` being
// written there, as another thread rewriting the word at that moment would.
void rewrite_after_protection_change(std::uint64_t address, std::uint64_t value);
// Done by the system after a successful change: performs a pending rewrite in the range.
void take_rewrite(std::uint64_t address, std::uint64_t size);

}  // namespace vornsim::os
