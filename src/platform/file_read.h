#pragma once
// Reading a small file into a caller's buffer, without allocating and without following a link
// at the path itself.

#include <cstddef>
#include <filesystem>
#include <span>
#include <system_error>

namespace rakoda::platform {

// Reads up to buffer.size() bytes from the start of the file; `length` is how many were read.
std::error_code read_file_prefix(const std::filesystem::path& path, std::span<char> buffer,
                                 std::size_t& length);

}  // namespace rakoda::platform
