/*
 * Writes a whole file by way of a temporary and reports each failed step by throwing. The target
 * is probed before the temporary is created, and cleanup rests on the order of the locals in
 * replace_file_atomically: the guard outlives the file handle. A process-wide counter keeps the
 * temporaries of parallel writes apart.
 */
#include "store/atomic_file.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "platform/process.h"
#include "store/path_text.h"

namespace rakoda {
namespace {

// Starts at 0 in each process, which is why the name carries the process id as well.
std::atomic<std::uint64_t> temporary_counter{0};

// Deletes the temporary on the way out unless the rename has consumed it.
class temp_file_guard {
  public:
    explicit temp_file_guard(std::filesystem::path path) : path_(std::move(path)) {}
    ~temp_file_guard() {
        if (!armed_) return;
        // The overload with an error code is used because the destructor may run while another
        // exception is in flight.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    temp_file_guard(const temp_file_guard&) = delete;
    temp_file_guard& operator=(const temp_file_guard&) = delete;

    void arm() { armed_ = true; }
    void disarm() { armed_ = false; }

  private:
    std::filesystem::path path_;
    bool armed_ = false;
};

}  // namespace

bool probe_regular_file(const std::filesystem::path& path) {
    platform::FileKind kind = platform::FileKind::missing;
    if (const std::error_code error = platform::file_kind(path, kind))
        throw std::system_error(error, "Cannot inspect profile");
    switch (kind) {
        case platform::FileKind::missing:
            return false;
        case platform::FileKind::regular:
            return true;
        case platform::FileKind::directory:
        case platform::FileKind::other:
            break;
    }
    throw std::runtime_error("Profile path is not a regular file");
}

std::filesystem::path next_temporary_path(const std::filesystem::path& target) {
    const std::uint64_t counter = temporary_counter.fetch_add(1);
    std::filesystem::path temporary = target;
    // Appended to the file name, not added as a path component: "car.txt" with process 412 and
    // counter 7 gives "car.txt.tmp.412.7" in the same folder.
    temporary += ".tmp." + std::to_string(platform::process_id()) + "." + std::to_string(counter);
    return temporary;
}

void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path parent = parent_directory(target);
    if (!parent.empty()) {
        if (const std::error_code error = make_directories(parent))
            throw std::filesystem::filesystem_error("create_directories", parent, error);
    }
    // The result does not matter, as missing and regular are both fine; the call is here for its
    // exceptions.
    probe_regular_file(target);

    const std::filesystem::path temporary = next_temporary_path(target);
    temp_file_guard guard(temporary);
    platform::NewFile file;  // declared after the guard: closed before the guard deletes
    if (const std::error_code error = file.create(temporary))
        throw std::system_error(error, "Cannot create temporary profile");
    // Armed only after create has succeeded, so a failed create deletes nothing at that path.
    guard.arm();

    // Each step runs only if the one before it succeeded, so the first error is the one reported.
    std::error_code error = file.write_all(bytes);
    if (!error) error = file.flush();
    if (!error) error = file.close();
    if (error) throw std::system_error(error, "Cannot finish temporary profile");

    if (const std::error_code rename_error = platform::rename_replacing(temporary, target))
        throw std::system_error(rename_error, "Cannot replace profile; previous file retained");
    // The rename has used up the temporary name, so there is nothing left to delete.
    guard.disarm();
}

}  // namespace rakoda
