#pragma once
// File operations: status without following links, full paths, and the pieces of an atomic
// replacement (create a new file, write, flush, close, rename over the target).
// Failures come back as the platform's error code, whose message is the system's description.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace rakoda::platform {

// How this platform writes paths: Windows ("\\" and "/" separate; drives, shares and "\\?\"
// prefixes) or POSIX ("/" only).
enum class PathStyle { windows, posix };
PathStyle native_path_style();

enum class FileKind {
    missing,  // the path or one of its parent directories does not exist
    regular,
    directory,  // a plain directory, not a link or junction to one
    other,      // a symbolic link, junction or device: never followed
};

// The kind of the path itself; any failure other than "missing" is returned.
std::error_code file_kind(const std::filesystem::path& path, FileKind& kind);

// `path` made absolute by the platform's full-path service, without consulting the disk.
std::error_code full_path(const std::filesystem::path& path, std::filesystem::path& out);

// Creates one directory; its parent must exist.
std::error_code make_directory(const std::filesystem::path& path);

// Renames `from` over `to`, replacing it in one step and making the rename durable.
std::error_code rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to);

// A file created by this process for writing only; closed when destroyed.
class NewFile {
  public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates `path`, failing if anything exists under that name; nobody else may open it.
    std::error_code create(const std::filesystem::path& path);
    // All of `bytes`; a short write is an error.
    std::error_code write_all(std::string_view bytes);
    // Waits until the written bytes are on the storage device.
    std::error_code flush();
    std::error_code close();

  private:
    std::intptr_t handle_ = -1;
};

}  // namespace rakoda::platform
