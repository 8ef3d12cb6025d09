/*
 * Checks what write_observation leaves on disk for a captured vehicle, and which error it raises
 * when a folder or file cannot be made or filled. The fixture builds one capture with its wheel
 * snapshots in memory and a temporary folder; each test alters these, writes, and then reads the
 * files back or compares the error text.
 */
#include "geometry/observation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/host/game_folder.h"

namespace rakoda {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing one shows up as a mismatch
// in the comparison.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Observation : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = vornsim::make_temp_directory("rakoda-observation");
        capture_.ref = {0x1a, 0};
        capture_.vehicle = 0x5f0;
        capture_.model = 0x12ab;
        capture_.plate = "ABC123";
        capture_.wheel_count = 4;
        // The third wheel has no pointer, so its snapshot starts out unreadable.
        const std::uint64_t wheels[] = {0x6a0, 0x7b0, 0, 0x9c0};
        for (std::uint32_t i = 0; i < 4; ++i) {
            WheelSlot& slot = capture_.wheels[i];
            slot.component_index = 30 + i;
            slot.wheel = wheels[i];
            snapshots_[i].readable = wheels[i] != 0;
            // Each wheel gets its own fill byte, so a snapshot written under another wheel's name
            // would be noticed.
            snapshots_[i].bytes.fill(static_cast<std::uint8_t>(0x40 + i));
        }
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the links to /dev/full
    // made below are removed without touching the device.
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    VehicleCapture capture_;
    WheelSnapshots snapshots_;
};

// A wheel without a pointer and one whose memory could not be read get no snapshot file.
TEST_F(Observation, WritesTheTextAndOneSnapshotPerReadableWheel) {
    const fs::path out = dir_ / "diagnostics" / "1-1";
    // This wheel keeps its pointer, so the text must still give 7b0 but with readable=0.
    snapshots_[1].readable = false;
    write_observation(out, capture_, snapshots_);
    EXPECT_EQ(read(out / "observation.txt"),
              "Read-only wheel observation; no stance writes\n"
              "model=12ab\nplate=ABC123\nhandle=1a:0\nvehicle=5f0\nwheel_count=4\n"
              "wheel_30=6a0 readable=1\nwheel_31=7b0 readable=0\n"
              "wheel_32=0 readable=0\nwheel_33=9c0 readable=1\n");
    // Component 33 is slot 3, filled with 0x40 + 3 = 0x43.
    EXPECT_EQ(read(out / "wheel_33.bin"), std::string(5088, '\x43'));
    EXPECT_FALSE(fs::exists(out / "wheel_31.bin"));
    EXPECT_FALSE(fs::exists(out / "wheel_32.bin"));
}

TEST_F(Observation, ASecondCaptureReplacesTheFiles) {
    write_observation(dir_, capture_, snapshots_);
    for (WheelSnapshot& s : snapshots_) s.readable = false;
    capture_.plate = "XY";
    write_observation(dir_, capture_, snapshots_);
    const std::string text = read(dir_ / "observation.txt");
    EXPECT_NE(text.find("plate=XY\n"), std::string::npos);
    // The first plate must be gone, which shows that the text was replaced and not added to.
    EXPECT_EQ(text.find("ABC123"), std::string::npos);
    EXPECT_EQ(fs::file_size(dir_ / "wheel_30.bin"),
              5088u);  // truncated and rewritten, not appended
}

TEST_F(Observation, RefusalsNameTheirStep) {
    // The temporary stream closes at the end of this statement, leaving a regular file where the
    // next call needs a parent directory.
    std::ofstream(dir_ / "file") << "x";
    try {
        write_observation(dir_ / "file" / "capture", capture_, snapshots_);
        ADD_FAILURE() << "a file in the way was accepted";
    } catch (const fs::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("create_directories"), std::string::npos);
    }
    // A directory already holds the name of the text file, so the output folder itself is fine and
    // opening the file for writing is what fails.
    fs::create_directories(dir_ / "blocked" / "observation.txt");
    try {
        write_observation(dir_ / "blocked", capture_, snapshots_);
        ADD_FAILURE() << "a directory in place of the text file was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot create diagnostic observation");
    }
    // Here the text file can be written and only the first wheel's name is taken by a directory.
    fs::create_directories(dir_ / "wheels" / "wheel_30.bin");
    try {
        write_observation(dir_ / "wheels", capture_, snapshots_);
        ADD_FAILURE() << "a directory in place of a wheel file was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Incomplete wheel diagnostic");
    }
}

// A full disk: the files open, and the writes fail only when the buffered bytes reach the device.
TEST_F(Observation, WritesThatFailOnAFullDiskAreReported) {
    // wheel_31 belongs to a readable wheel in the fixture, so its snapshot is really written.
    const struct {
        const char* file;
        const char* message;
    } cases[] = {{"wheel_31.bin", "Incomplete wheel diagnostic"},
                 {"observation.txt", "Incomplete observation metadata"}};
    for (const auto& c : cases) {
        // Each case has a folder of its own, named after the file that is to fail, so the link of
        // one case cannot affect the other.
        const fs::path out = dir_ / c.file;
        fs::create_directories(out);
        // Opening /dev/full succeeds and writing to it reports that no space is left, so the error
        // must come from checking the stream after the write.
        fs::create_symlink("/dev/full", out / c.file);
        try {
            write_observation(out, capture_, snapshots_);
            ADD_FAILURE() << c.file << ": a failed write was reported as written";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace rakoda
