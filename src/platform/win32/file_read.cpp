#include "platform/file_read.h"

#include <windows.h>

#include <algorithm>

namespace rakoda::platform {

std::error_code read_file_prefix(const std::filesystem::path& path, std::span<char> buffer,
                                 std::size_t& length) {
    length = 0;
    // Others may keep writing or replacing the file; a reparse point is opened as itself.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {static_cast<int>(GetLastError()), std::system_category()};
    std::error_code error;
    while (length < buffer.size()) {
        const DWORD want =
            static_cast<DWORD>(std::min<std::size_t>(buffer.size() - length, 1 << 20));
        DWORD got = 0;
        if (!ReadFile(file, buffer.data() + length, want, &got, nullptr)) {
            error = {static_cast<int>(GetLastError()), std::system_category()};
            break;
        }
        if (got == 0) break;
        length += got;
    }
    CloseHandle(file);
    return error;
}

}  // namespace rakoda::platform
