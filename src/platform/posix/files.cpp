/*
 * Implements file classification, directory creation, replacing renames and new-file writing on
 * POSIX calls. NewFile needs a successful create before write_all and flush, which work on the
 * descriptor kept in handle_. A failed system call comes back as its errno value, and an empty
 * error_code means success. Rename, write and flush first ask take_file_failure for an injected
 * error and return it before touching the file system.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_fault_injection.h"

namespace rakoda::platform {
namespace {

// Must run straight after the failing call, before another call can overwrite errno.
std::error_code last_error() {
    return {errno, std::generic_category()};
}

int descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Makes a finished rename survive a crash. The rename has happened either way, so a directory
// that cannot be synced does not turn the replacement into a failure.
void sync_directory(const std::filesystem::path& directory) {
    // A bare name such as "a.txt" has an empty parent path, which open would reject, so the
    // current directory is synced.
    const std::filesystem::path name = directory.empty() ? "." : directory;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::error_code file_kind(const std::filesystem::path& path, FileKind& kind) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // Other errors leave kind untouched, such as ENOTDIR when the path runs through a regular
        // file.
        if (errno != ENOENT) return last_error();
        kind = FileKind::missing;
        return {};
    }
    kind = S_ISREG(status.st_mode)   ? FileKind::regular
           : S_ISDIR(status.st_mode) ? FileKind::directory
                                     : FileKind::other;
    return {};
}

std::error_code full_path(const std::filesystem::path& path, std::filesystem::path& out) {
    std::error_code error;
    out = std::filesystem::absolute(path, error);
    return error;
}

PathStyle native_path_style() {
    return PathStyle::posix;
}

std::error_code make_directory(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0777) != 0) return last_error();
    return {};
}

std::error_code rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
    if (std::error_code injected = take_file_failure(FileOperation::rename)) return injected;
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    sync_directory(to.parent_path());
    return {};
}

NewFile::~NewFile() {
    close();
}

std::error_code NewFile::create(const std::filesystem::path& path) {
    // O_EXCL makes an existing path, even a dangling link, fail with EEXIST instead of being
    // overwritten.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return last_error();
    handle_ = fd;
    return {};
}

std::error_code NewFile::write_all(std::string_view bytes) {
    if (std::error_code injected = take_file_failure(FileOperation::write)) return injected;
    // write may accept only part: if 4 of 10 bytes are taken, the next pass offers the remaining
    // 6.
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor(handle_), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        // Retrying after zero progress could loop forever.
        if (written == 0) return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code NewFile::flush() {
    if (std::error_code injected = take_file_failure(FileOperation::flush)) return injected;
    if (::fsync(descriptor(handle_)) != 0) return last_error();
    return {};
}

std::error_code NewFile::close() {
    // A negative handle_ means nothing is open, so the destructor does nothing after an explicit
    // close.
    if (handle_ < 0) return {};
    const int fd = descriptor(handle_);
    handle_ = -1;
    // The descriptor is released even when close reports an error; retrying could close another.
    if (::close(fd) != 0) return last_error();
    return {};
}

}  // namespace rakoda::platform
