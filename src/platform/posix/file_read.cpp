#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rakoda::platform {
namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

FileRead read_file_prefix(const std::filesystem::path& path, std::span<char> buffer,
                          std::size_t& length) {
    length = 0;
    // NOFOLLOW: a link at the path fails with ELOOP instead of opening its target. NONBLOCK: a
    // pipe put there opens at once and is refused below rather than waiting for a writer.
    const Descriptor file{
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return errno == ELOOP ? FileRead::not_regular : FileRead::cannot_open;
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return FileRead::cannot_read;
    if (!S_ISREG(status.st_mode)) return FileRead::not_regular;
    while (length < buffer.size()) {
        const ssize_t got = ::read(file.fd, buffer.data() + length, buffer.size() - length);
        if (got < 0) {
            if (errno == EINTR) continue;
            return FileRead::cannot_read;
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    return FileRead::ok;
}

}  // namespace rakoda::platform
