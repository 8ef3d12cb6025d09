#pragma once
// Reading a small file into a caller's buffer, without allocating and without following a link
// at the path itself.

#include <cstddef>
#include <filesystem>
#include <span>

namespace rakoda::platform {

enum class FileRead {
    ok,
    cannot_open,  // missing, not permitted, or refused by the system
    not_regular,  // a link, junction, directory or device: never read through
    cannot_read,
};

// Reads up to buffer.size() bytes from the start of the file; `length` is how many were read.
// The path is opened as itself and what was opened must be a regular file, so a link put at the
// path after any earlier check is refused here as well, never followed.
FileRead read_file_prefix(const std::filesystem::path& path, std::span<char> buffer,
                          std::size_t& length);

}  // namespace rakoda::platform
