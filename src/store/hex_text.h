#pragma once
// Lowercase hexadecimal text of a vehicle's identity, used inside profiles and in file names.

#include <cstdint>
#include <string>
#include <string_view>

namespace rakoda {

// Exactly 16 lowercase digits, most significant first, zero-padded.
std::string model_hex(std::uint64_t model);

// Two lowercase digits per byte, high nibble first; empty for empty input.
std::string bytes_hex(std::string_view bytes);

}  // namespace rakoda
