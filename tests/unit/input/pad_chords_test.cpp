// The pad chord rules and the chord file.

#include "input/pad_chords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_text.h"
#include "support/scratch_directory.h"

namespace rakoda::test {
namespace {

namespace b = pad_button;

// The tests compare these texts whole with what error_of returns, so rewording a message in the
// chord code breaks them.
constexpr const char* kInvalid = "Invalid or reserved pad chord";
constexpr const char* kDuplicate = "Pad chords must be different";
constexpr const char* kSchema = "Invalid Loftra pad chords schema";

// Rows go straight to validate_pad_chords, with no file involved. error_of gives "no error" when
// the call raises nothing, which lets accepted and refused chords share one table.
TEST(PadChords, ValidationRefusesWhatNoPadCanPressTheMenuChordAndDuplicates) {
    struct Case {
        const char* what;
        // Three slots, each written as the button held and then the button pressed. An empty {}
        // leaves both at 0, which means no chord in that slot.
        PadChords chords;
        const char* error;
    };
    // Several empty slots are not duplicates of each other, but a slot with just one of its two
    // buttons is refused. Order inside a pair does not matter: L3 + R3 and R3 + L3 are both
    // reserved, and LB + A equals A + LB.
    const std::vector<Case> cases = {
        {"none", {}, "no error"},
        {"three",
         {{{b::kLeftShoulder, b::kA}, {b::kRightShoulder, b::kA}, {b::kY, b::kDpadUp}}},
         "no error"},
        {"a stick and another button",
         {{{b::kLeftThumb, b::kA}, {}, {b::kB, b::kRightThumb}}},
         "no error"},
        {"B as the second button", {{{b::kLeftShoulder, b::kB}, {}, {}}}, "no error"},
        {"L3 + R3", {{{}, {b::kLeftThumb, b::kRightThumb}, {}}}, kInvalid},
        {"R3 + L3", {{{b::kRightThumb, b::kLeftThumb}, {}, {}}}, kInvalid},
        {"hold alone", {{{b::kLeftShoulder, 0}, {}, {}}}, kInvalid},
        {"press alone", {{{0, b::kA}, {}, {}}}, kInvalid},
        {"one button twice", {{{b::kA, b::kA}, {}, {}}}, kInvalid},
        {"two bits held", {{{b::kA | b::kB, b::kX}, {}, {}}}, kInvalid},
        {"bit 0x0400", {{{0x0400, b::kA}, {}, {}}}, kInvalid},
        {"bit 0x0800", {{{b::kA, 0x0800}, {}, {}}}, kInvalid},
        {"the same chord",
         {{{b::kLeftShoulder, b::kA}, {}, {b::kLeftShoulder, b::kA}}},
         kDuplicate},
        {"its two buttons swapped",
         {{{b::kLeftShoulder, b::kA}, {b::kA, b::kLeftShoulder}, {}}},
         kDuplicate},
        // Slot by slot, the first violation wins.
        {"a duplicate before a bad one",
         {{{b::kX, b::kY}, {b::kY, b::kX}, {b::kLeftThumb, b::kRightThumb}}},
         kDuplicate},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { validate_pad_chords(c.chords); }), c.error) << c.what;
}

TEST(PadChords, FilesAreReadStrictlyAndLeftAlone) {
    // LB + D-pad Up, nothing, Y + A.
    const std::string good =
        "schema=1\nhold_1=256\npress_1=1\nhold_2=0\npress_2=0\n"
        "hold_3=32768\npress_3=4096\n";
    const PadChords loaded_good = {{{b::kLeftShoulder, b::kDpadUp}, {}, {b::kY, b::kA}}};
    // Changes the first match in a copy of the good text. `from` has to occur there, because
    // replace throws std::out_of_range on the npos of a failed find.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    auto windows_lines = [](const std::string& text) {
        std::string out;
        for (const char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        return out;
    };
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // The line count is judged before the names: six or eight lines give the schema error, while
    // seven with a wrong name reach the failing key lookup. 65537 is 0x10001, whose low 16 bits
    // are 1, a valid D-pad Up, so the range has to be checked before the value is narrowed.
    const std::vector<Case> cases = {
        {"good", good, "no error"},
        {"Windows line ends", windows_lines(good), "no error"},
        {"an unknown line", with("hold_2=0", "hold_4=0"), "invalid map<K, T> key"},
        {"an eighth line", good + "hold_4=0\n", kSchema},
        {"six lines", with("hold_3=32768\n", ""), kSchema},
        {"schema 2", with("schema=1", "schema=2"), kSchema},
        {"no schema among seven keys", with("schema=1", "version=1"), "invalid map<K, T> key"},
        {"a duplicate", with("hold_2=0\npress_2=0", "hold_2=4096\npress_2=32768"), kDuplicate},
        {"above 16 bits", with("press_1=1", "press_1=65537"), kInvalid},
        {"negative", with("press_1=1", "press_1=-1"), kInvalid},
        {"two bits", with("press_1=1", "press_1=3"), kInvalid},
        {"a bit no pad has", with("press_1=1", "press_1=1024"), kInvalid},
        {"L3 + R3", with("hold_1=256\npress_1=1", "hold_1=128\npress_1=64"), kInvalid},
        {"hex", with("press_1=1", "press_1=0x1"), "Invalid Loftra integer"},
        {"a key twice", with("hold_2=0", "hold_1=0"), "Malformed Loftra settings"},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        write_file(dir.path() / "pad_chords.ini", c.text);
        PadChords loaded{};
        EXPECT_EQ(error_of([&] { loaded = load_pad_chords(dir.path()); }), c.error) << c.what;
        // Loading must not rewrite the file, neither to repair refused content nor to change its
        // line ends.
        EXPECT_EQ(read_file(dir.path() / "pad_chords.ini"), c.text) << c.what;
        if (std::string(c.error) == "no error") {
            EXPECT_EQ(loaded, loaded_good) << c.what;
        }
    }
}

TEST(PadChords, AMissingFileMeansNoChordsAndSavingWritesSevenLines) {
    ScratchDirectory dir;
    const std::filesystem::path airlift = dir.path() / "airlift";
    // The folder does not exist yet either, and that too counts as no chords rather than an error.
    EXPECT_EQ(load_pad_chords(airlift), PadChords{});
    const PadChords chords = {{{}, {b::kLeftShoulder, b::kDpadDown}, {b::kBack, b::kB}}};
    // The test has not made the folder, so saving has to create it.
    save_pad_chords(airlift, chords);
    // Empty slots are written as zeros, which keeps the file at the seven lines the loader insists
    // on. Slot 2 is LB (256) with D-pad Down (2), slot 3 Back (32) with B (8192).
    EXPECT_EQ(read_file(airlift / "pad_chords.ini"),
              "schema=1\nhold_1=0\npress_1=0\nhold_2=256\npress_2=2\nhold_3=32\npress_3=8192\n");
    EXPECT_EQ(load_pad_chords(airlift), chords);
    EXPECT_FALSE(std::filesystem::exists(airlift / "bindings.ini"));
    // Refused chords are never written.
    EXPECT_EQ(error_of([&] {
                  save_pad_chords(airlift, {{{b::kLeftThumb, b::kRightThumb}}});
              }),
              kInvalid);
    // The earlier chords still load, so validation has to come before the existing file is
    // touched.
    EXPECT_EQ(load_pad_chords(airlift), chords);
}

}  // namespace
}  // namespace rakoda::test
