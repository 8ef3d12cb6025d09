#include "platform/file_read.h"

#include <windows.h>

#include <algorithm>

namespace rakoda::platform {
namespace {

// Closes the handle on every way out.
struct Handle {
    HANDLE value;
    ~Handle() {
        if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
};

}  // namespace

FileRead read_file_prefix(const std::filesystem::path& path, std::span<char> buffer,
                          std::size_t& length) {
    length = 0;
    // Others may keep writing or replacing the file. A reparse point (link or junction) is
    // opened as itself, and BACKUP_SEMANTICS lets a directory open too: both are refused by
    // the check of what was opened, not followed or misreported.
    const Handle file{CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (file.value == INVALID_HANDLE_VALUE) return FileRead::cannot_open;
    if (GetFileType(file.value) != FILE_TYPE_DISK) return FileRead::not_regular;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.value, &info)) return FileRead::cannot_read;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return FileRead::not_regular;
    while (length < buffer.size()) {
        const DWORD want =
            static_cast<DWORD>(std::min<std::size_t>(buffer.size() - length, 1 << 20));
        DWORD got = 0;
        if (!ReadFile(file.value, buffer.data() + length, want, &got, nullptr))
            return FileRead::cannot_read;
        if (got == 0) break;
        length += got;
    }
    return FileRead::ok;
}

}  // namespace rakoda::platform
