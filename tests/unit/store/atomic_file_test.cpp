/*
 * Exercises the replacement of a file through a temporary beside it, on a real directory. Each
 * fixture test starts with a target holding kOld, makes one step fail by an injected error or a
 * real obstacle, and then checks that the old bytes are still there and no temporary is left. The
 * probe that tells a missing file from a regular one and the naming of temporaries are tested too.
 * Injected failures and immutable flags outlive a test body, so TearDown has to undo them.
 */
#include "store/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_fault_injection.h"
#include "support/scratch_directory.h"

namespace rakoda {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScratchDirectory;
using test::write_file;

constexpr std::string_view kOld = "old=1\n";
constexpr std::string_view kNew = "new=2\n";

// Looks at this one directory without descending, so a nested target needs a call of its own.
std::vector<std::string> temporaries_in(const fs::path& directory) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().find(".tmp.") != std::string::npos)
            found.push_back(entry.path().filename().string());
    return found;
}

// Sets or clears the immutable flag, which stops writes even for root.
bool set_immutable(const fs::path& path, bool on) {
    // The flags are changed through a descriptor, and reading is enough access for that; a file
    // that is already immutable could not be opened for writing to clear it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The present flags are read first because the second call sets the whole word; writing the
    // immutable bit alone would drop the others.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

class AtomicFile : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(directory);
        write_file(target, kOld);
    }
    void TearDown() override {
        // An injected failure that was not used up would otherwise hit the next test.
        platform::clear_file_failures();
        // Immutable flags go first, since the permissions of an immutable directory cannot be
        // changed. Write permission then comes back so that the contents can be deleted.
        for (const fs::path& path : immutable) set_immutable(path, false);
        fs::permissions(directory, fs::perms::owner_all);
    }

    // Makes `path` refuse changes by a real means of the system, or reports why it cannot.
    std::string make_unwritable(const fs::path& path) {
        // An empty result means the path now refuses changes; other text is the reason a test
        // gives for skipping.
        if (::geteuid() != 0) {
            // Read and execute stay, so the checks after the failed write can still list the
            // directory and read the target.
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
            return {};
        }
        // Permission bits do not stop root.
        if (!set_immutable(path, true))
            return "running as root on a file system without the immutable flag";
        // Remembered so that TearDown clears the flag even when an expectation has failed.
        immutable.push_back(path);
        return {};
    }

    // Holds after every failed replacement: the target keeps its old bytes and the temporary, if
    // one was created, is gone.
    void expect_unchanged_and_clean() {
        EXPECT_EQ(read_file(target), kOld);
        EXPECT_EQ(temporaries_in(directory), std::vector<std::string>{});
    }

    // The order of these members matters: directory is built from scratch and target from
    // directory, and members are initialised in the order of declaration.
    ScratchDirectory scratch;
    fs::path directory = scratch.path() / "profiles";
    fs::path target = directory / "0000000000001234__4142203132.ini";
    std::vector<fs::path> immutable;
};

TEST_F(AtomicFile, ProbeTellsMissingFromRegularAndRefusesTheRest) {
    fs::create_symlink(target, directory / "link.ini");
    fs::create_symlink(directory / "gone.ini", directory / "dangling.ini");
    EXPECT_FALSE(probe_regular_file(directory / "gone.ini"));
    // A missing parent counts as a missing file, just like a missing last component.
    EXPECT_FALSE(probe_regular_file(directory / "gone" / "gone.ini"));
    EXPECT_TRUE(probe_regular_file(target));
    // The first link leads to a regular file and is still refused, so the probe judges the entry
    // itself and not what it points to.
    for (const char* name : {"link.ini", "dangling.ini", "."}) {
        SCOPED_TRACE(name);
        try {
            probe_regular_file(directory / name);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Profile path is not a regular file");
        }
    }
    // A path that runs through a regular file is an error with its own code and not a missing
    // file, so a caller cannot mistake it for a free name.
    try {
        probe_regular_file(target / "inside.ini");
        ADD_FAILURE() << "accepted";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::not_a_directory);
        EXPECT_EQ(std::string(e.what()),
                  std::string("Cannot inspect profile: ") + std::strerror(ENOTDIR));
    }
}

TEST_F(AtomicFile, ReplacesOrCreatesTheTargetWithExactlyTheBytes) {
    replace_file_atomically(target, kNew);
    EXPECT_EQ(read_file(target), kNew);
    // Neither a nor b exists yet; the replacement creates the missing parents.
    const fs::path deeper = directory / "a" / "b" / "bindings.ini";
    replace_file_atomically(deeper, kOld);
    EXPECT_EQ(read_file(deeper), kOld);
    EXPECT_EQ(temporaries_in(directory), std::vector<std::string>{});
    EXPECT_EQ(temporaries_in(deeper.parent_path()), std::vector<std::string>{});
}

TEST_F(AtomicFile, FailedWriteFlushOrRenameKeepsThePreviousFile) {
    // Write and flush share one sentence because both happen before the target is touched; only a
    // failed rename speaks of the retained file.
    const struct {
        platform::FileOperation operation;
        int error;
        std::string sentence;
    } cases[] = {
        {platform::FileOperation::write, ENOSPC, "Cannot finish temporary profile"},
        {platform::FileOperation::flush, EIO, "Cannot finish temporary profile"},
        {platform::FileOperation::rename, EXDEV, "Cannot replace profile; previous file retained"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        // The generic category makes the text of the code match strerror in the expected message.
        const std::error_code injected(c.error, std::generic_category());
        platform::fail_next_file_operation(c.operation, injected);
        try {
            replace_file_atomically(target, kNew);
            ADD_FAILURE() << "write reported success";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), injected);
            EXPECT_EQ(e.what(), c.sentence + ": " + std::strerror(c.error));
        }
        // Checked after every case, as the next one relies on the target still holding kOld.
        expect_unchanged_and_clean();
    }
    replace_file_atomically(target, kNew);  // each failure was taken once
    EXPECT_EQ(read_file(target), kNew);
}

TEST_F(AtomicFile, DirectoryOrLinkAtTheTargetIsRefused) {
    const fs::path elsewhere = scratch.path() / "elsewhere.ini";
    write_file(elsewhere, kOld);
    const fs::path dir_target = directory / "dir.ini";
    const fs::path link_target = directory / "link.ini";
    fs::create_directory(dir_target);
    // The link points to a valid regular file, so following it would succeed and overwrite
    // elsewhere.ini.
    fs::create_symlink(elsewhere, link_target);
    for (const fs::path& path : {dir_target, link_target}) {
        SCOPED_TRACE(path);
        try {
            replace_file_atomically(path, kNew);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Profile path is not a regular file");
        }
        // symlink_status does not follow the link, so this asks whether the entry itself survived.
        EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
    }
    EXPECT_EQ(read_file(elsewhere), kOld);
    EXPECT_TRUE(fs::is_symlink(link_target));
    expect_unchanged_and_clean();
}

TEST_F(AtomicFile, ReadOnlyDirectoryKeepsThePreviousFile) {
    if (const std::string why = make_unwritable(directory); !why.empty()) GTEST_SKIP() << why;
    try {
        replace_file_atomically(target, kNew);
        ADD_FAILURE() << "write reported success";
    } catch (const std::system_error& e) {
        // The reason depends on how the directory was locked, permission bits or the immutable
        // flag, so the expected text is built from the code received.
        EXPECT_EQ(e.what(), std::string("Cannot create temporary profile: ") +
                                std::strerror(e.code().value()));
    }
    expect_unchanged_and_clean();
}

TEST_F(AtomicFile, TargetThatRefusesReplacementKeepsThePreviousFile) {
    // Without root, make_unwritable would only change the permission bits of the target, and those
    // do not stop a rename over it: that needs write access to the directory.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mark a file immutable";
    if (const std::string why = make_unwritable(target); !why.empty()) GTEST_SKIP() << why;
    try {
        replace_file_atomically(target, kNew);
        ADD_FAILURE() << "write reported success";
    } catch (const std::system_error& e) {
        // The directory is still writable here, so the temporary gets created and the rename is
        // what fails; the cleanup check below therefore has something to prove.
        EXPECT_EQ(e.code(), std::errc::operation_not_permitted);
        EXPECT_EQ(
            std::string(e.what()),
            std::string("Cannot replace profile; previous file retained: ") + std::strerror(EPERM));
    }
    expect_unchanged_and_clean();
}

TEST_F(AtomicFile, ParentThatIsAFileCannotBeCreated) {
    // target is a regular file, so no directory can be made in its place, and the error names it
    // as path1.
    const fs::path inside_file = target / "nested.ini";
    try {
        replace_file_atomically(inside_file, kNew);
        ADD_FAILURE() << "accepted";
    } catch (const fs::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("create_directories"), std::string::npos) << e.what();
        EXPECT_EQ(e.path1(), target);
    }
    expect_unchanged_and_clean();
}

TEST_F(AtomicFile, StrayTemporaryIsNeitherOpenedNorDeleted) {
    // A write killed before its rename leaves its temporary; the next write must not take it.
    const std::string last = next_temporary_path(target).string();
    // Asking for a name uses up its number. If last ends in .7, the next write takes .8, which is
    // where the stray goes. This holds as long as nothing else in the process asks for a name in
    // between.
    const std::string counter = last.substr(last.rfind('.') + 1);
    const fs::path stray =
        last.substr(0, last.rfind('.') + 1) + std::to_string(std::stoull(counter) + 1);
    write_file(stray, "stray");
    try {
        replace_file_atomically(target, kNew);
        ADD_FAILURE() << "wrote through the stray temporary";
    } catch (const std::system_error& e) {
        // The temporary is created exclusively: an existing name is an error and is neither reused
        // nor truncated.
        EXPECT_EQ(e.code(), std::errc::file_exists);
        EXPECT_EQ(e.what(),
                  std::string("Cannot create temporary profile: ") + std::strerror(EEXIST));
    }
    EXPECT_EQ(read_file(stray), "stray");
    EXPECT_EQ(read_file(target), kOld);
    // The failed attempt used up its number, so this write gets a fresh name and succeeds with the
    // stray still in place.
    replace_file_atomically(target, kNew);
    EXPECT_EQ(read_file(target), kNew);
}

TEST(TemporaryPath, CarriesTheProcessIdAndACounterThatNeverRepeats) {
    const fs::path target = "/data/profiles/x.ini";
    const std::string prefix = target.string() + ".tmp." + std::to_string(::getpid()) + ".";
    constexpr int kThreads = 8;
    constexpr int kNamesEach = 500;
    // Sized before the threads start, so each thread appends to its own list without a lock and
    // the outer vector never reallocates.
    std::vector<std::vector<std::string>> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNamesEach; ++i)
                names[t].push_back(next_temporary_path(target).string());
        });
    // The lists may be read only after all threads have ended.
    for (std::thread& thread : threads) thread.join();

    std::set<std::string> unique;
    for (const auto& list : names)
        for (const std::string& name : list) {
            // rfind with position 0 can match only at the start, so this tests for the prefix.
            ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
            const std::string counter = name.substr(prefix.size());
            ASSERT_FALSE(counter.empty());
            ASSERT_EQ(counter.find_first_not_of("0123456789"), std::string::npos) << name;
            unique.insert(name);
        }
    // A repeated name would collapse in the set and leave fewer than 8 * 500 = 4000.
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThreads * kNamesEach));
}

}  // namespace
}  // namespace rakoda
