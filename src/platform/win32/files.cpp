/*
 * Implements file classification, path completion, directory creation, replacing renames and
 * new-file writing on the Win32 wide-character calls. NewFile keeps its native handle as an
 * integer in handle_, which create fills and close resets to -1. Failures carry the Windows error
 * code in the system category, and an empty error_code means success. Rename, write and flush
 * return an injected failure before they reach the system.
 */
#include "platform/files.h"

#include <windows.h>

#include <limits>
#include <vector>

#include "platform/file_fault_injection.h"

namespace rakoda::platform {
namespace {

std::error_code error_from(DWORD code) {
    return {static_cast<int>(code), std::system_category()};
}

std::error_code last_error() {
    return error_from(GetLastError());
}

// An absent drive or network share counts as missing, just like an absent file. Codes outside this
// list, such as access denied, stay errors because the path may well exist.
bool means_missing(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return true;
        default:
            return false;
    }
}

HANDLE native(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

std::error_code file_kind(const std::filesystem::path& path, FileKind& kind) {
    // The attributes of a symbolic link or junction are its own: the reparse point is not followed.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (!means_missing(code)) return error_from(code);
        kind = FileKind::missing;
        return {};
    }
    // Tested before the directory bit because a junction carries both attributes and would
    // otherwise be reported as a directory.
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
        kind = FileKind::other;
    else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        kind = FileKind::directory;
    else
        kind = FileKind::regular;
    return {};
}

std::error_code full_path(const std::filesystem::path& path, std::filesystem::path& out) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()),
                                              buffer.data(), nullptr);
        if (length == 0) return last_error();
        // On success length leaves out the terminator, so it is below the buffer size. With 260
        // slots, a 300-character result returns 301; the buffer grows to 301 and the next call
        // returns 300, which fits.
        if (length < buffer.size()) {
            out = std::filesystem::path(std::wstring(buffer.data(), length));
            return {};
        }
        buffer.resize(length);  // the length asked for includes the terminator
    }
}

PathStyle native_path_style() {
    return PathStyle::windows;
}

std::error_code make_directory(const std::filesystem::path& path) {
    if (!CreateDirectoryW(path.c_str(), nullptr)) return last_error();
    return {};
}

std::error_code rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
    if (std::error_code injected = take_file_failure(FileOperation::rename)) return injected;
    // Write-through makes the call wait until the move has reached the disk. Copying is not
    // allowed by these flags, so a move to another volume fails.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return last_error();
    return {};
}

NewFile::~NewFile() {
    close();
}

std::error_code NewFile::create(const std::filesystem::path& path) {
    // CREATE_NEW refuses an existing path, and share mode 0 keeps others from opening the file
    // while this handle is open.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_error();
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return {};
}

std::error_code NewFile::write_all(std::string_view bytes) {
    if (std::error_code injected = take_file_failure(FileOperation::write)) return injected;
    // WriteFile takes a 32-bit count; the cast below would cut a size of 4 GiB plus 5 down to 5.
    if (bytes.size() > std::numeric_limits<DWORD>::max()) return error_from(ERROR_FILE_TOO_LARGE);
    const auto count = static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    const BOOL ok = WriteFile(native(handle_), bytes.data(), count, &written, nullptr);
    if (ok && written == count) return {};
    const DWORD code = GetLastError();
    // A short write that the system did not explain still must not read as success.
    return error_from(code != 0 ? code : ERROR_WRITE_FAULT);
}

std::error_code NewFile::flush() {
    if (std::error_code injected = take_file_failure(FileOperation::flush)) return injected;
    if (!FlushFileBuffers(native(handle_))) return last_error();
    return {};
}

std::error_code NewFile::close() {
    // -1 marks a closed file, so the destructor does not close the handle a second time.
    if (handle_ == -1) return {};
    const HANDLE handle = native(handle_);
    handle_ = -1;
    if (!CloseHandle(handle)) return last_error();
    return {};
}

}  // namespace rakoda::platform
