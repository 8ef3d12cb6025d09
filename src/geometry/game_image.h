#pragma once
// Finding the one supported game image and proving it by its header and entry bytes.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/memory.h"

namespace rakoda {

// The cached base while its header still matches; otherwise a fresh scan, whose result (if
// any) replaces the cache.
std::optional<std::uint64_t> find_game_image();

// One walk of the address space from 0x10000 upward, without the cache.
std::optional<std::uint64_t> scan_game_image();

// A region the scan may test: committed, starting its allocation, neither no-access nor guard.
bool is_image_candidate(const platform::MemoryRegion& region);

bool check_image_header(std::uint64_t base);
bool verify_routine_entries(std::uint64_t base);
bool verify_dimension_entries(std::uint64_t base, std::string& message);

// The start-up verdict; the message is empty when the backend is verified.
bool check_dimension_backend(std::string& message);

// Start-up step: logs the verdict at level 2 (verified) or 3.
void log_dimension_backend_verdict();

}  // namespace rakoda
