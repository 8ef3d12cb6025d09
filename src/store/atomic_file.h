#pragma once
// The one writer of the plugin's text files: write a temporary beside the target, flush it and
// rename it over the target, so that a crash or a full disk never leaves a half-written file
// and a failed write keeps the previous one. Paths are never followed through links.

#include <filesystem>
#include <string_view>

namespace rakoda {

// False for a missing path, true for a regular file. A directory, symbolic link or junction
// raises std::runtime_error; a status query that fails otherwise raises std::system_error.
bool probe_regular_file(const std::filesystem::path& path);

// "<target>.tmp.<process id>.<counter>": a name no other write of this process uses.
std::filesystem::path next_temporary_path(const std::filesystem::path& target);

// Replaces `target` with exactly `bytes`, creating missing parent directories. On any failure
// the target is unchanged and no temporary remains.
void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace rakoda
