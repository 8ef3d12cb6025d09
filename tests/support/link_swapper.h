#pragma once
// Another program swapping a symbolic link and a regular file at one path, each by an atomic
// rename, while a reader keeps reading it: every read meets one or the other, and what a check
// of the path saw may be gone by the time the reader opens it.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/scratch_directory.h"

namespace rakoda::test {

enum class SwapRead { regular, refused, through_link };

struct SwapTally {
    int regular = 0;
    int refused = 0;
    bool through_link = false;  // a read came back with the link target's content
};

// Calls `read` until it has met each of the two files at least 100 times (for at most two
// minutes: on a loaded machine the swapping thread may get little time) or until it reports a
// read through the link.
inline SwapTally read_while_swapping(const std::filesystem::path& path,
                                     const std::filesystem::path& link_target,
                                     const std::string& regular_bytes,
                                     const std::function<SwapRead()>& read) {
    namespace fs = std::filesystem;
    write_file(path, regular_bytes);
    struct Swapper {
        std::atomic<bool> stop{false};
        std::thread thread;
        ~Swapper() {
            stop.store(true);
            if (thread.joinable()) thread.join();
        }
    } swapper;
    swapper.thread = std::thread([&] {
        const fs::path link = path.string() + ".link", regular = path.string() + ".regular";
        while (!swapper.stop.load()) {
            fs::create_symlink(link_target, link);
            fs::rename(link, path);
            write_file(regular, regular_bytes);
            fs::rename(regular, path);
        }
    });
    SwapTally tally;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((tally.regular < 100 || tally.refused < 100) &&
           std::chrono::steady_clock::now() < give_up) {
        switch (read()) {
            case SwapRead::regular:
                ++tally.regular;
                break;
            case SwapRead::refused:
                ++tally.refused;
                break;
            case SwapRead::through_link:
                tally.through_link = true;
                return tally;
        }
    }
    return tally;
}

}  // namespace rakoda::test
