/*
 * Checks how the Loftra settings and presets of one vehicle are stored, loaded and erased.
 * Settings live in one text file named after the vehicle, while each preset is a profile in a
 * numbered slot directory, and load_loftra_settings brings the two together. Slots count from 0 in
 * memory, with -1 for no parked preset, but from 1 in files and folder names. A refused file must
 * stay as it was, and refused values must never reach the disk.
 */
#include "loftra/loftra_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "store/profile_directory.h"
#include "support/error_text.h"
#include "support/link_swapper.h"
#include "support/scratch_directory.h"

namespace rakoda {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::read_file;
using test::ScratchDirectory;
using test::write_file;

const VehicleKey kKey{0x1234, "AB 12"};
// The name is the model as 16 hex digits, two underscores, and the plate's bytes in hex: "AB 12"
// is 41 42 20 31 32.
const std::string kName = "0000000000001234__4142203132.ini";

class LoftraFiles : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared, so scratch must stay ahead of the
    // two paths built from it.
    ScratchDirectory scratch;
    fs::path directory = scratch.path() / "airlift";
    fs::path settings_file = directory / "vehicles" / kName;

    // Writes the raw text past the saving code, so that a test can store content that code would
    // refuse.
    void write_settings(const std::string& text) {
        fs::create_directories(settings_file.parent_path());
        write_file(settings_file, text);
    }
    // index counts from 0, so 1 writes to the folder presets/2.
    void write_preset(std::size_t index, const StanceSettings& values) {
        save_profile(loftra_preset_directory(directory, index), kKey, values);
    }
};

// The old seven-key file, with further lines after it.
std::string seven_keys(const std::string& extra = "") {
    // moving=3 and stopped=2 are slot numbers counted from 1 and load as 2 and 1. The lines in
    // extra come after the seven keys, so they can add keys or repeat one.
    return "schema=1\nidentity=" + kName +
           "\nautomatic=1\nmoving=3\nstopped=2\nduration_ms=1500\norder=2\n" + extra;
}

TEST_F(LoftraFiles, WithoutASettingsFileAProfileInASlotDirectoryIsThatSlotsPreset) {
    // The profile lists front and rear of each measure side by side, so -40 and -30 are the
    // heights, 10 and 12 the tracks, and -15 and 5 the cambers. The last four numbers are for the
    // wheels.
    write_preset(1, StanceSettings{-40, -30, 10, 12, -15, 5, 110, 90, 120, 80});
    const LoftraSettings s = load_loftra_settings(directory, kKey);
    EXPECT_FALSE(s.presets[0].stored);
    EXPECT_TRUE(s.presets[1].stored);
    EXPECT_FALSE(s.presets[2].stored);
    // Working order: front height, front camber, front track, then the rear; wheels unused.
    EXPECT_EQ(s.presets[1].values, (StanceWorkingValues{{-40, -15, 10, -30, 5, 12}}));
    // Without a settings file the remaining fields keep their defaults, even though a preset was
    // found.
    EXPECT_EQ(s.moving, 1);
    EXPECT_EQ(s.stopped, 0);
    EXPECT_EQ(s.parked, -1);
    EXPECT_EQ(s.duration_ms, 2000);
    EXPECT_FALSE(s.reference_set);
    EXPECT_TRUE(fs::exists(directory / "presets" / "2" / kName));
}

TEST_F(LoftraFiles, OlderFilesLoad) {
    write_settings(seven_keys());
    LoftraSettings s = load_loftra_settings(directory, kKey);
    EXPECT_TRUE(s.automatic);
    EXPECT_EQ(s.moving, 2);
    EXPECT_EQ(s.stopped, 1);
    // The file has no parked line, which loads as -1, no preset.
    EXPECT_EQ(s.parked, -1);
    EXPECT_EQ(s.duration_ms, 1500);
    EXPECT_EQ(s.order, 2);
    EXPECT_FALSE(s.reference_set);

    // The sound line is accepted, and parked=3 becomes slot 2.
    write_settings(seven_keys("sound=1\nparked=3\n"));
    s = load_loftra_settings(directory, kKey);
    EXPECT_EQ(s.parked, 2);

    write_settings(seven_keys("reference_set=1\nnative_front_mm=-12\nnative_rear_mm=7\n"));
    s = load_loftra_settings(directory, kKey);
    EXPECT_TRUE(s.reference_set);
    EXPECT_EQ(s.native_front_mm, -12);
    EXPECT_EQ(s.native_rear_mm, 7);
}

TEST_F(LoftraFiles, RefusedSettingsFilesAreLeftByteForByte) {
    const std::string big(4097, 'x');
    struct Case {
        std::string text;
        std::string message;
    };
    // Each text breaks one rule, and the message shows which check caught it. The second names
    // plate "AB 13" instead of "AB 12". An unknown key such as colour is refused, and so is a
    // second order line, even with the same value. Durations of 249 and 10001 lie just outside the
    // limits, as do heights of 1001 and -1001, while 99999999999 already fails as an integer. A
    // missing final newline or a zero byte counts as truncation.
    const Case cases[] = {
        {seven_keys("sound=2\n"), "Invalid Loftra boolean"},
        {"schema=1\nidentity=0000000000001234__4142203133.ini\nautomatic=1\nmoving=3\n"
         "stopped=2\nduration_ms=1500\norder=2\n",
         "Loftra settings identity/schema mismatch"},
        {"schema=01\nidentity=" + kName +
             "\nautomatic=1\nmoving=3\nstopped=2\nduration_ms=1500\norder=2\n",
         "Loftra settings identity/schema mismatch"},
        {seven_keys("colour=red\n"), "Loftra settings identity/schema mismatch"},
        // The right count without the schema: the lookup itself fails.
        {"schemata=1\nidentity=" + kName +
             "\nautomatic=1\nmoving=3\nstopped=2\nduration_ms=1500\norder=2\n",
         "invalid map<K, T> key"},
        {seven_keys("parked=4\n"), "Invalid Parked preset"},
        {"schema=1\nidentity=" + kName +
             "\nautomatic=1\nmoving=0\nstopped=2\nduration_ms=1500\norder=2\n",
         "Invalid Loftra settings"},
        {"schema=1\nidentity=" + kName +
             "\nautomatic=1\nmoving=3\nstopped=2\nduration_ms=249\norder=2\n",
         "Invalid Loftra settings"},
        {"schema=1\nidentity=" + kName +
             "\nautomatic=1\nmoving=3\nstopped=2\nduration_ms=10001\norder=2\n",
         "Invalid Loftra settings"},
        {"schema=1\nidentity=" + kName +
             "\nautomatic= 1\nmoving=3\nstopped=2\nduration_ms=1500\norder=2\n",
         "Invalid Loftra integer"},
        {"schema=1\nidentity=" + kName +
             "\nautomatic=+1\nmoving=3\nstopped=2\nduration_ms=1500\norder=2\n",
         "Invalid Loftra integer"},
        {seven_keys("reference_set=1\nnative_front_mm=1001\nnative_rear_mm=0\n"),
         "Invalid native height reference"},
        {seven_keys("reference_set=1\nnative_front_mm=0\nnative_rear_mm=-1001\n"),
         "Invalid native height reference"},
        {seven_keys("reference_set=1\nnative_front_mm=99999999999\nnative_rear_mm=0\n"),
         "Invalid Loftra integer"},
        {big, "Invalid Loftra settings file"},
        {seven_keys().substr(0, seven_keys().size() - 1), "Truncated Loftra settings"},
        {seven_keys() + std::string(1, '\0') + "\n", "Truncated Loftra settings"},
        {seven_keys("=1\n"), "Malformed Loftra settings"},
        {seven_keys("order=2\n"), "Malformed Loftra settings"},
        {seven_keys("noequals\n"), "Malformed Loftra settings"},
    };
    for (const Case& c : cases) {
        write_settings(c.text);
        EXPECT_EQ(error_of([&] { load_loftra_settings(directory, kKey); }), c.message) << c.text;
        // The file is read back after the refusal, so a loader that repaired, moved or deleted it
        // would fail here.
        EXPECT_EQ(read_file(settings_file), c.text);
    }
}

TEST_F(LoftraFiles, EmptyFilesAndFoldersInPlaceOfTheFileAreRefused) {
    // An empty file exists but has no final newline, so it is refused as truncated instead of
    // being taken for a missing one.
    write_settings("");
    EXPECT_EQ(error_of([&] { load_loftra_settings(directory, kKey); }),
              "Truncated Loftra settings");
    fs::remove(settings_file);
    fs::create_directory(settings_file);
    EXPECT_EQ(error_of([&] { load_loftra_settings(directory, kKey); }),
              "Invalid Loftra settings file");
    // Erasing refuses as well, and the folder must still be there afterwards.
    EXPECT_EQ(error_of([&] { erase_loftra_data(directory, kKey); }),
              "Invalid Loftra settings path");
    EXPECT_TRUE(fs::is_directory(settings_file));
    fs::remove(settings_file);
    // The link leads to an existing directory, and the loader refuses it with the same message as
    // a plain folder.
    fs::create_symlink(scratch.path(), settings_file);
    EXPECT_EQ(error_of([&] { load_loftra_settings(directory, kKey); }),
              "Invalid Loftra settings file");
}

TEST_F(LoftraFiles, ALinkSwappedInAfterTheStatusQueryIsRefusedNotFollowed) {
    fs::create_directories(settings_file.parent_path());
    const fs::path elsewhere = scratch.path() / "elsewhere.ini";
    // The extra "from" key marks this copy, so a read that followed the link can be told from a
    // read of the regular file.
    write_file(elsewhere, seven_keys("from=elsewhere\n"));
    const test::SwapTally tally =
        test::read_while_swapping(settings_file, elsewhere, seven_keys(), [&] {
            try {
                const std::optional<LoftraFileMap> map = read_loftra_file(settings_file);
                // A result without a map also lands in the through_link branch, so only a proper
                // read of the regular file counts as regular.
                return map && !map->contains("from") ? test::SwapRead::regular
                                                     : test::SwapRead::through_link;
            } catch (const std::exception& error) {
                EXPECT_EQ(std::string(error.what()), "Invalid Loftra settings file");
                return test::SwapRead::refused;
            }
        });
    EXPECT_FALSE(tally.through_link);
    // At least 100 reads of each kind are required, so the test cannot pass without having met
    // both the file and the link.
    EXPECT_GE(tally.regular, 100);
    EXPECT_GE(tally.refused, 100);
}

TEST_F(LoftraFiles, LineEndsBlankLinesAndMinusZeroAreAccepted) {
    // Mixes both kinds of line end with blank lines at the start and in the middle. The value -0
    // parses as 0 and so switches automatic off.
    write_settings("\r\nschema=1\r\n\r\nidentity=" + kName +
                   "\r\nautomatic=-0\r\nmoving=3\nstopped=2\n\nduration_ms=1500\norder=2\n");
    const LoftraSettings s = load_loftra_settings(directory, kKey);
    EXPECT_FALSE(s.automatic);
    EXPECT_EQ(s.duration_ms, 1500);
}

TEST_F(LoftraFiles, ReaderKeepsUnknownKeysAndValuesWithEquals) {
    // The reader splits at the first equals sign, so "a=b=c" gives the value "b=c". It does not
    // ask for a schema; that check belongs to loading the settings.
    write_settings("a=b=c\nempty=\n");
    const std::optional<LoftraFileMap> map = read_loftra_file(settings_file);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at("a"), "b=c");
    EXPECT_EQ(map->at("empty"), "");
    // An empty value and a missing key fail differently: the first does not parse, the second is
    // not found.
    EXPECT_EQ(error_of([&] { parse_loftra_integer(*map, "empty"); }), "Invalid Loftra integer");
    EXPECT_EQ(error_of([&] { parse_loftra_integer(*map, "missing"); }), "invalid map<K, T> key");
    // A file that does not exist gives an empty result, not an exception.
    EXPECT_FALSE(read_loftra_file(directory / "vehicles" / "none.ini"));
}

TEST_F(LoftraFiles, SavingWritesExactlyElevenLinesAndLoadsBack) {
    // The other fields stay at their defaults, which shows the shift in numbering: moving 1 is
    // written as 2, stopped 0 as 1, and parked -1 as 0.
    LoftraSettings s;
    s.reference_set = true;
    s.native_front_mm = -8;
    s.native_rear_mm = 14;
    save_loftra_settings(directory, kKey, s);
    EXPECT_EQ(read_file(settings_file),
              "schema=1\nidentity=" + kName +
                  "\nautomatic=0\nmoving=2\nstopped=1\nparked=0\nduration_ms=2000\norder=0\n"
                  "reference_set=1\nnative_front_mm=-8\nnative_rear_mm=14\n");
    s.parked = 2;
    s.automatic = true;
    s.presets[2] = LoftraPreset{true, StanceWorkingValues{{-60, 10, 20, -55, -150, 0}}};
    // The settings file has no lines for preset values, so the preset is saved by its own call and
    // the load collects it from the slot directory.
    save_loftra_preset(directory, kKey, 2, s.presets[2].values);
    save_loftra_settings(directory, kKey, s);
    const LoftraSettings back = load_loftra_settings(directory, kKey);
    EXPECT_EQ(back.parked, 2);
    EXPECT_TRUE(back.automatic);
    EXPECT_EQ(back.presets[2].values, s.presets[2].values);
}

TEST_F(LoftraFiles, InvalidSettingsAndPresetsAreNeverWritten) {
    LoftraSettings s;
    // Order 2 loads in the tests above; 3 is refused.
    s.order = 3;
    EXPECT_EQ(error_of([&] { save_loftra_settings(directory, kKey, s); }),
              "Invalid Loftra settings");
    EXPECT_EQ(
        error_of([&] {
            // 150.5 stands second in working order, the front camber, and is out of bounds.
            save_loftra_preset(directory, kKey, 0, StanceWorkingValues{{0, 150.5, 0, 0, 0, 0}});
        }),
        "Loftra preset outside stance bounds");
    // Three slots exist, so the highest index is 2.
    EXPECT_EQ(error_of([&] { loftra_preset_directory(directory, 3); }), "Invalid preset slot");
    // Not even the folder may exist, so the checks must run before any directory is created.
    EXPECT_FALSE(fs::exists(directory));
}

TEST_F(LoftraFiles, EraseRemovesPresetsAndSettingsAndIsQuietWithoutThem) {
    // With nothing stored, erasing neither fails nor creates the folder.
    erase_loftra_data(directory, kKey);
    EXPECT_FALSE(fs::exists(directory));
    write_preset(0, StanceSettings{});
    // Slots 0 and 2 are filled, with a gap between them, so erasing must pass over the empty slot
    // 1 and go on to folder 3.
    write_preset(2, StanceSettings{});
    save_loftra_settings(directory, kKey, LoftraSettings{});
    erase_loftra_data(directory, kKey);
    EXPECT_FALSE(fs::exists(settings_file));
    EXPECT_FALSE(fs::exists(directory / "presets" / "1" / kName));
    EXPECT_FALSE(fs::exists(directory / "presets" / "3" / kName));
    // Loading afterwards works as for a vehicle never saved, with no preset in any slot.
    EXPECT_FALSE(load_loftra_settings(directory, kKey).any_stored());
}

}  // namespace
}  // namespace rakoda
