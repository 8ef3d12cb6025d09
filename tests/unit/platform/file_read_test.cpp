// The plugin's file reader opens the path as itself and reads only a regular file, whatever an
// earlier check of the path saw.

#include "platform/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "support/scratch_directory.h"

namespace rakoda {
namespace {

namespace fs = std::filesystem;
using platform::FileRead;

TEST(FileRead, ReadsARegularFileUpToTheBuffer) {
    const test::ScratchDirectory scratch;
    const fs::path file = scratch.path() / "file.ini";
    test::write_file(file, "0123456789");
    std::array<char, 4> small{};
    std::size_t length = 99;
    EXPECT_EQ(platform::read_file_prefix(file, small, length), FileRead::ok);
    EXPECT_EQ(std::string(small.data(), length), "0123");
    std::array<char, 64> large{};
    EXPECT_EQ(platform::read_file_prefix(file, large, length), FileRead::ok);
    EXPECT_EQ(std::string(large.data(), length), "0123456789");
}

TEST(FileRead, RefusesWhatIsNotARegularFileAtThePath) {
    const test::ScratchDirectory scratch;
    const fs::path target = scratch.path() / "target.ini";
    test::write_file(target, "readable through a link");
    const fs::path path = scratch.path() / "file.ini";
    const struct {
        const char* what;
        std::function<void()> make;
        FileRead expected;
    } cases[] = {
        {"nothing", [] {}, FileRead::cannot_open},
        {"a link to a regular file", [&] { fs::create_symlink(target, path); },
         FileRead::not_regular},
        {"a dangling link", [&] { fs::create_symlink(scratch.path() / "gone", path); },
         FileRead::not_regular},
        {"a directory", [&] { fs::create_directory(path); }, FileRead::not_regular},
        // Opening a pipe for reading waits for a writer unless the reader refuses to wait.
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, FileRead::not_regular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        std::array<char, 64> buffer{};
        std::size_t length = 99;
        EXPECT_EQ(platform::read_file_prefix(path, buffer, length), c.expected);
        EXPECT_EQ(length, 0u);
        fs::remove(path);
    }
}

}  // namespace
}  // namespace rakoda
