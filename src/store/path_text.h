#pragma once
// Paths taken apart as text, with the root kept whole. mingw's std::filesystem sees no root in
// "\\server\share\" or "\\?\C:\", so its parent and normal forms would turn a share into a
// folder of the current drive; these do not. In the Windows style "\" and "/" both separate and
// results use "\"; in the POSIX style only "/" separates. Each function defaults to the style of
// the build; the other style is there so that both are tested on every build.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/files.h"

namespace rakoda {

using platform::PathStyle;

// The length of the root at the start of `text`: in the Windows style "\\?\UNC\server\share\",
// "\\?\C:\" or another "\\?\" or "\\.\" volume, "\\server\share\", "C:\" or "C:"; in both a run
// of separators; 0 for a relative path. Empty when the root is cut short (a share without its name,
// a prefix without its volume): no directory can be named below it.
std::optional<std::size_t> path_root_length(const std::filesystem::path::string_type& text,
                                            PathStyle style = platform::native_path_style());

// Whether `text` names one place whatever the current drive and folder: "C:\", a share or a
// "\\?\" path in the Windows style, "/" in the POSIX one.
bool is_fully_qualified(const std::filesystem::path::string_type& text,
                        PathStyle style = platform::native_path_style());

// The folder of a file: its last segment and the separators before it removed; a root is kept.
std::filesystem::path parent_directory(const std::filesystem::path& file,
                                       PathStyle style = platform::native_path_style());

// Lexical normal form, without consulting the disk: one separator between segments, "." dropped,
// ".." removing the segment before it (or dropped right after the root), an empty result ".".
// Empty when the root is cut short.
std::optional<std::filesystem::path> normalize_lexically(
    const std::filesystem::path& path, PathStyle style = platform::native_path_style());

// Creates `directory` and its missing ancestors below its root, one level at a time; an
// existing directory is fine, anything else in the way is an error.
std::error_code make_directories(const std::filesystem::path& directory);

}  // namespace rakoda
