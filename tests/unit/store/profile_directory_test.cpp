/*
 * Exercises loading, saving and erasing of one vehicle's profile against a real directory, along
 * with the resolving of that directory's path. The fixture derives the directory and the expected
 * file path but creates neither, so a test can tell what the calls themselves bring into being.
 * Refusals are checked by message and by the state of the disk afterwards. The permission tests
 * change file modes and drop root's override for the thread; the file type tests put a directory
 * or a symbolic link at the profile path.
 */
#include "store/profile_directory.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "store/profile_format.h"
#include "store/vehicle_key.h"
#include "support/link_swapper.h"
#include "support/scratch_directory.h"

namespace rakoda {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScratchDirectory;
using test::write_file;

// Spelled unlike kNormalKey, in lower case and with a trailing blank; both must reach the same
// file.
const VehicleKey kKey{0x1234, "ab 12 "};
const VehicleKey kNormalKey{0x1234, "AB 12"};
// Ten different values, so a field stored or read in another's place shows up as a mismatch.
const StanceSettings kSettings{-35, 20, 5, -5, 12, -12, 90, 110, 80, 140};

class ProfileDirectory : public ::testing::Test {
  protected:
    // Members are initialized in declaration order: directory needs scratch and file needs
    // directory, so the three must stay in this order.
    ScratchDirectory scratch;
    fs::path directory = resolve_profile_directory(scratch.path() / "profiles");
    // The name for the normalized key: 0x1234 as 16 hex digits, two underscores, then the bytes 41
    // 42 20 31 32 of "AB 12".
    fs::path file = directory / "0000000000001234__4142203132.ini";
};

// Compares the text alone, not the exception type. ADD_FAILURE records the missing error without
// throwing, so it does not end up in the handler below.
void expect_message(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const std::exception& e) {
        EXPECT_EQ(e.what(), message);
    }
}

// Takes from this thread the capabilities that let root read a file whatever its mode.
class WithoutFileAccessOverride {
  public:
    WithoutFileAccessOverride() {
        // The header's pid of 0 selects the calling thread. If the sets cannot be read, active_
        // stays false and the destructor leaves the thread alone.
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // Both capabilities are numbered below 32 and so sit in the first of the two structs: bits
        // 1 and 2, a mask of 6. Only the effective set shrinks; the permitted set keeps the bits,
        // which is what allows the destructor to raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutFileAccessOverride() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    // A copy would put the saved sets back a second time, possibly while the other object still
    // relies on the reduced ones.
    WithoutFileAccessOverride(const WithoutFileAccessOverride&) = delete;
    WithoutFileAccessOverride& operator=(const WithoutFileAccessOverride&) = delete;

    bool active() const { return active_; }

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

TEST(ResolveProfileDirectory, MakesAbsoluteAndNormalizesWithoutTouchingTheDisk) {
    // EXPECT_THROW looks at the type alone, so the inner handler checks the text and passes the
    // exception on.
    EXPECT_THROW(
        {
            try {
                resolve_profile_directory("");
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Profile directory is empty");
                throw;
            }
        },
        std::invalid_argument);
    const struct {
        fs::path in;
        fs::path out;
    } cases[] = {
        {"/x//./a/b/../c/", "/x/a/c"},
        {"/../x/..", "/"},
        {"/x/a\\b", "/x/a\\b"},  // an ordinary file-name character here
        {"rel/./dir", fs::current_path() / "rel/dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Path equality goes element by element and would treat "/x//a" and "/x/a" as equal;
        // comparing the native strings shows that the surplus slashes are really gone.
        EXPECT_EQ(resolve_profile_directory(c.in).native(), c.out.native());
    }
    EXPECT_FALSE(fs::exists(fs::current_path() / "rel"));
}

TEST(ResolveProfileDirectory, CurrentDirectoryThatIsGoneFailsAsAbsolute) {
    // The working directory belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const fs::path previous = fs::current_path();
    const ScratchDirectory scratch;
    const fs::path gone = scratch.path() / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    // Linux lets a process remove its own working directory; from then on a relative path has
    // nothing to be resolved against.
    fs::remove(gone);
    try {
        resolve_profile_directory("profiles");
        ADD_FAILURE() << "resolved without a current directory";
    } catch (const fs::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("absolute"), std::string::npos) << e.what();
        // The error carries the path as the caller gave it, not a partly resolved one.
        EXPECT_EQ(e.path1(), "profiles");
    }
    fs::current_path(previous);
}

TEST_F(ProfileDirectory, SaveCreatesTheDirectoryAndLoadReadsItBack) {
    EXPECT_FALSE(load_profile(directory, kKey).has_value());
    EXPECT_FALSE(fs::exists(directory));

    save_profile(directory, kKey, kSettings);
    // Saved under kKey, yet the content is that of kNormalKey: the key is normalized before it is
    // written.
    EXPECT_EQ(read_file(file), format_profile(kNormalKey, kSettings));
    EXPECT_EQ(load_profile(directory, kNormalKey), kSettings);

    const StanceSettings changed{1, 2, 3, 4, 5, 6, 100, 100, 100, 100};
    save_profile(directory, kNormalKey, changed);
    EXPECT_EQ(load_profile(directory, kKey), changed);
    // One entry after two saves: the second replaced the first, and no temporary file stayed
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
}

TEST_F(ProfileDirectory, EraseRemovesOnceThenFindsNothing) {
    // Nothing has been saved, so even the directory is missing; that counts as nothing to erase,
    // not as an error.
    EXPECT_FALSE(erase_profile(directory, kKey));
    save_profile(directory, kKey, kSettings);
    EXPECT_TRUE(erase_profile(directory, kKey));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(erase_profile(directory, kKey));
}

TEST_F(ProfileDirectory, EraseThatTheSystemRefusesFailsAsRemove) {
    save_profile(directory, kKey, kSettings);
    // Removing a file needs write permission on its directory, not on the file, so mode 0500 here
    // is enough to make the removal fail.
    fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
    {
        const WithoutFileAccessOverride no_override;
        // Root that keeps its override would erase the file despite the mode, and the refusal
        // could not be observed.
        if (::geteuid() == 0 && !no_override.active())
            GTEST_SKIP() << "root without the means to drop its file access override";
        try {
            erase_profile(directory, kKey);
            ADD_FAILURE() << "erased from a read-only directory";
        } catch (const fs::filesystem_error& e) {
            EXPECT_NE(std::string(e.what()).find("remove"), std::string::npos) << e.what();
            EXPECT_EQ(e.path1(), file);
        }
    }
    // The block above has ended, so the capabilities are back; write access must follow before the
    // directory's content can be removed.
    fs::permissions(directory, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(ProfileDirectory, KeyIsCheckedBeforeAnyFileIsTouched) {
    // A zero model and a plate of blanks alone: one bad key for each half of the identity.
    for (const VehicleKey& bad : {VehicleKey{0, "AB"}, VehicleKey{1, "   "}}) {
        EXPECT_THROW(load_profile(directory, bad), std::invalid_argument);
        EXPECT_THROW(save_profile(directory, bad, kSettings), std::invalid_argument);
        EXPECT_THROW(erase_profile(directory, bad), std::invalid_argument);
    }
    // Not even the save got as far as creating the directory.
    EXPECT_FALSE(fs::exists(directory));
}

TEST_F(ProfileDirectory, OutOfBoundsSaveKeepsThePreviousFile) {
    save_profile(directory, kKey, kSettings);
    const std::string before = read_file(file);
    StanceSettings bad = kSettings;
    // 151 tenths are 15.1 degrees, the first value past the limit.
    bad.front_camber_tenths = 151;
    expect_message([&] { save_profile(directory, kKey, bad); },
                   "Profile camber outside -15..15 degrees");
    EXPECT_EQ(read_file(file), before);
}

TEST_F(ProfileDirectory, SizeLimitIs4096Bytes) {
    fs::create_directories(directory);
    std::string text = format_profile(kNormalKey, kSettings);
    // Blank lines are skipped by the parser, so line feeds in front bring the text to exactly 4096
    // bytes without changing its meaning.
    text.insert(0, std::string(4096 - text.size(), '\n'));
    ASSERT_EQ(text.size(), 4096u);
    write_file(file, text);
    EXPECT_EQ(load_profile(directory, kKey), kSettings);

    // One more line feed makes 4097 bytes; the size is the sole thing wrong with this text.
    write_file(file, "\n" + text);
    expect_message([&] { load_profile(directory, kKey); }, "Profile is too large");
}

TEST_F(ProfileDirectory, BadFileIsRefusedAndLeftAsItIs) {
    fs::create_directories(directory);
    // The first three lines take 9 + 23 + 21 = 53 bytes, so the cut at 60 leaves "front_h" as an
    // unfinished fourth line with no line feed.
    const std::string damaged = format_profile(kNormalKey, kSettings).substr(0, 60);
    write_file(file, damaged);
    expect_message([&] { load_profile(directory, kKey); }, "Empty, truncated or binary profile");
    EXPECT_EQ(read_file(file), damaged);

    // A well-formed profile of plate "AB 13" stored under the file name of "AB 12"; only the
    // identity inside gives it away.
    const std::string foreign = format_profile({0x1234, "AB 13"}, kSettings);
    write_file(file, foreign);
    expect_message([&] { load_profile(directory, kKey); },
                   "Profile identity does not match model and plate");
    EXPECT_EQ(read_file(file), foreign);
}

TEST_F(ProfileDirectory, UnreadableFileIsRefusedAndLeftAsItIs) {
    save_profile(directory, kKey, kSettings);
    const std::string before = read_file(file);
    fs::permissions(file, fs::perms::none);
    {
        const WithoutFileAccessOverride no_override;
        if (::geteuid() == 0 && !no_override.active())
            GTEST_SKIP() << "root without the means to drop its file access override";
        expect_message([&] { load_profile(directory, kKey); }, "Cannot open profile for reading");
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(file), before);
}

TEST_F(ProfileDirectory, DirectoryOrLinkAtTheProfilePathIsNeverFollowed) {
    const fs::path elsewhere = scratch.path() / "elsewhere.ini";
    const std::string valid = format_profile(kNormalKey, kSettings);
    write_file(elsewhere, valid);
    // Declared as std::function because the list in the loop below needs one common type, and two
    // lambdas never share one.
    const std::function<void()> make_directory = [&] { fs::create_directories(file); };
    const std::function<void()> make_link = [&] {
        fs::create_directories(directory);
        fs::create_symlink(elsewhere, file);
    };
    for (const auto& make : {make_directory, make_link}) {
        make();
        expect_message([&] { load_profile(directory, kKey); },
                       "Profile path is not a regular file");
        expect_message([&] { save_profile(directory, kKey, StanceSettings{}); },
                       "Profile path is not a regular file");
        expect_message([&] { erase_profile(directory, kKey); },
                       "Profile path is not a regular file");
        // symlink_status looks at the entry itself. A plain exists would follow the link and
        // report on its target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(file)));
        // Removes the link, not its target, and clears the path for the next round.
        fs::remove(file);
    }
    EXPECT_EQ(read_file(elsewhere), valid);
}

TEST_F(ProfileDirectory, ALinkSwappedInAfterTheProbeIsRefusedNotFollowed) {
    fs::create_directories(directory);
    const fs::path elsewhere = scratch.path() / "elsewhere.ini";
    // The target is a valid profile for the same key, so following the link would raise no error;
    // the different values are what betrays it.
    const StanceSettings foreign{10, 10, 10, 10, 10, 10, 100, 100, 100, 100};
    write_file(elsewhere, format_profile(kNormalKey, foreign));
    const test::SwapTally tally =
        test::read_while_swapping(file, elsewhere, format_profile(kNormalKey, kSettings), [&] {
            try {
                const std::optional<StanceSettings> got = load_profile(directory, kKey);
                // Anything but kSettings counts as through_link, including an empty result.
                return got == kSettings ? test::SwapRead::regular : test::SwapRead::through_link;
            } catch (const std::exception& error) {
                EXPECT_EQ(std::string(error.what()), "Profile path is not a regular file");
                return test::SwapRead::refused;
            }
        });
    EXPECT_FALSE(tally.through_link);
    // Both outcomes must occur often enough; a run that met just one of the two states would prove
    // nothing about the swap.
    EXPECT_GE(tally.regular, 100);
    EXPECT_GE(tally.refused, 100);
}

}  // namespace
}  // namespace rakoda
