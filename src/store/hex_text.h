#pragma once
// Lowercase hexadecimal text of a vehicle's identity, used inside profiles and in file names.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rakoda {

// Exactly 16 lowercase digits, most significant first, zero-padded.
std::string model_hex(std::uint64_t model);
// The same digits into a caller's buffer, for paths that must not allocate.
void model_hex_into(std::uint64_t model, std::span<char, 16> out);

// Lowercase digits without prefix or leading zeros: 255 is "ff", 0 is "0".
std::string short_hex(std::uint64_t value);

// Two lowercase digits per byte, high nibble first; empty for empty input.
std::string bytes_hex(std::string_view bytes);

}  // namespace rakoda
