#include "platform/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace rakoda::platform {

std::error_code read_file_prefix(const std::filesystem::path& path, std::span<char> buffer,
                                 std::size_t& length) {
    length = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {errno, std::generic_category()};
    std::error_code error;
    while (length < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + length, buffer.size() - length);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = {errno, std::generic_category()};
            break;
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return error;
}

}  // namespace rakoda::platform
