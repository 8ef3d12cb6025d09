// File status, full paths, the atomic writer's pieces and the small-file reader.

#include <windows.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "check.h"
#include "platform/file_read.h"
#include "platform/files.h"
#include "scratch_directory.h"

namespace rakoda::wintest {
namespace {

namespace fs = std::filesystem;
using platform::FileKind;

// A missing path is a kind and not an error, so the check on the error holds for absent files too.
FileKind kind_of(const fs::path& path) {
    FileKind kind = FileKind::other;
    const std::error_code error = platform::file_kind(path, kind);
    CHECK(!error);
    return kind;
}

// The limit must not exceed the 64 bytes of the buffer. The result is cut to the length the reader
// reports, so a short file yields its own size and not the limit.
std::string read_prefix(const fs::path& path, std::size_t limit) {
    std::array<char, 64> buffer{};
    std::size_t length = 0;
    CHECK(platform::read_file_prefix(path, std::span(buffer.data(), limit), length) ==
          platform::FileRead::ok);
    return std::string(buffer.data(), length);
}

// Each step returns an error code that is false on success, so the chain stops at the first
// failure and the later steps are not run.
bool write_new(const fs::path& path, std::string_view bytes) {
    platform::NewFile file;
    return !file.create(path) && !file.write_all(bytes) && !file.flush() && !file.close();
}

void check_kinds(const fs::path& dir) {
    CHECK(write_new(dir / "regular.txt", "x"));
    fs::create_directory(dir / "folder");
    CHECK(kind_of(dir / "regular.txt") == FileKind::regular);
    CHECK(kind_of(dir / "folder") == FileKind::directory);
    CHECK(kind_of(dir / "absent.txt") == FileKind::missing);
    // Windows reports a missing parent folder with a different error code than a missing file;
    // both must come out as missing.
    CHECK(kind_of(dir / "absent" / "below.txt") == FileKind::missing);

    const fs::path link = dir / "link.txt";
    const fs::path target = dir / "regular.txt";
    constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    // Wine's CreateSymbolicLinkW reports success and makes nothing.
    const bool made = CreateSymbolicLinkW(link.c_str(), target.c_str(), kAllowUnprivileged) &&
                      GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
    // The link points at a regular file, so "other" shows that the link itself was examined and
    // not followed.
    if (made)
        CHECK(kind_of(link) == FileKind::other);
    else
        skip("file_kind of a symbolic link", "no symbolic link can be made here");
}

// Relative paths resolve against the process-wide current directory, so it is moved to the scratch
// folder and put back at the end. Windows will not remove a directory that is still a process's
// current one.
void check_full_path(const fs::path& dir) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    fs::path out;
    CHECK(!platform::full_path(L"sub\\x.ini", out));
    CHECK(out == dir / L"sub\\x.ini");
    // "b\.." cancels out and "." drops away by text alone; none of these folders has to exist.
    CHECK(!platform::full_path(L"C:\\a\\b\\..\\c\\.\\d.ini", out));
    CHECK(out.native() == L"C:\\a\\c\\d.ini");
    // Longer than MAX_PATH: the buffer grows to the length asked for.
    const std::wstring deep = L"C:\\" + std::wstring(300, L'n') + L"\\x.ini";
    // The path has 3 + 300 + 6 = 309 characters, against a MAX_PATH of 260.
    CHECK(!platform::full_path(deep, out));
    CHECK(out.native() == deep);
    fs::current_path(previous);
}

void check_new_file_and_rename(const fs::path& dir) {
    const fs::path fresh = dir / "fresh.tmp";
    {
        platform::NewFile first;
        CHECK(!first.create(fresh));
        platform::NewFile second;
        // The first file is still open and its name taken, so a second create must fail instead of
        // truncating it.
        const std::error_code exists = second.create(fresh);
        CHECK(exists.value() == ERROR_FILE_EXISTS);
        CHECK(!first.write_all("new bytes"));
        CHECK(!first.flush());
        CHECK(!first.close());
        CHECK(!first.close());  // a second close is a no-op
    }
    const fs::path target = dir / "target.ini";
    CHECK(write_new(target, "old"));
    // The target already holds "old", so this covers replacement and not just a move to a free
    // name.
    CHECK(!platform::rename_replacing(fresh, target));
    CHECK(kind_of(fresh) == FileKind::missing);
    CHECK(read_prefix(target, 64) == "new bytes");
    // The file has nine bytes and the limit is three: a file longer than the limit still reads as
    // ok, cut to its first bytes.
    CHECK(read_prefix(target, 3) == "new");
    // A rename that fails leaves the file it would have replaced as it was.
    CHECK(platform::rename_replacing(dir / "absent.tmp", target));
    CHECK(read_prefix(target, 64) == "new bytes");

    {
        // Another program holding the file open to write or delete it does not stop the read.
        const HANDLE writer = CreateFileW(target.c_str(), GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        CHECK(writer != INVALID_HANDLE_VALUE);
        // Windows checks sharing both ways: the reader's own open must also permit the write and
        // delete access this handle already has.
        CHECK(read_prefix(target, 64) == "new bytes");
        CloseHandle(writer);
    }

    std::array<char, 4> buffer{};
    // Starts at a value other than zero, so the check below proves that a failed open resets the
    // length.
    std::size_t length = 7;
    CHECK(platform::read_file_prefix(dir / "absent.txt", buffer, length) ==
          platform::FileRead::cannot_open);
    CHECK(length == 0);
    // A directory opens (as itself) and is refused by the check of what was opened.
    fs::create_directory(dir / "folder.ini");
    CHECK(platform::read_file_prefix(dir / "folder.ini", buffer, length) ==
          platform::FileRead::not_regular);
}

}  // namespace

// The groups share one directory, so the names they create must stay distinct, and "absent.txt"
// must not be created by any of them.
void check_files() {
    const ScratchDirectory scratch(L"rakoda-files");
    check_kinds(scratch.path());
    check_full_path(scratch.path());
    check_new_file_and_rename(scratch.path());
}

}  // namespace rakoda::wintest
