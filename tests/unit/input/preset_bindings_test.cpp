// The preset-key binding rules and the bindings file.

#include "input/preset_bindings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/error_text.h"
#include "support/scratch_directory.h"

namespace rakoda::test {
namespace {

// A slot with key 0 and no modifiers is empty, and several empty slots do not count as duplicates.
// Otherwise a duplicate is the same key with the same modifiers: 0x70 may fill all three slots
// with modifiers 0, 1 and 7.
TEST(PresetBindings, ValidationRefusesBadReservedAndDuplicateKeys) {
    struct Case {
        PresetBindings bindings;
        const char* error;
    };
    const char* kInvalid = "Invalid or reserved preset key";
    const char* kDuplicate = "Preset keys must be different";
    // Keys 8 and 254 pass while 255 and -1 are refused, and modifiers pass up to 7. In the last
    // row the repeated 0x70 in the second slot is reported before the reserved 16 in the third is
    // looked at.
    const std::vector<Case> cases = {
        {{{{0, 0}, {0, 0}, {0, 0}}}, "no error"},
        {{{{0x70, 0}, {0x70, 1}, {0x70, 7}}}, "no error"},  // same key, other modifiers
        {{{{8, 0}, {254, 0}, {0, 0}}}, "no error"},
        {{{{0x70, 0}, {0, 0}, {0x70, 0}}}, kDuplicate},
        {{{{0, 0}, {0, 1}, {0, 0}}}, kInvalid},  // modifiers without a key
        {{{{255, 0}, {0, 0}, {0, 0}}}, kInvalid},
        {{{{-1, 0}, {0, 0}, {0, 0}}}, kInvalid},
        {{{{0x70, 8}, {0, 0}, {0, 0}}}, kInvalid},
        {{{{0x70, -1}, {0, 0}, {0, 0}}}, kInvalid},
        // The first violation wins, slot by slot.
        {{{{0x70, 0}, {0x70, 0}, {16, 0}}}, kDuplicate},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { validate_preset_bindings(c.bindings); }), c.error)
            << c.bindings[0].key << "/" << c.bindings[0].modifiers;
    // Tried in the second slot, between two empty ones, so the check cannot be limited to the
    // first.
    for (std::int32_t key : {1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 117, 160, 161, 162, 163, 164, 165})
        EXPECT_EQ(error_of([&] {
                      validate_preset_bindings({{{0, 0}, {key, 0}, {0, 0}}});
                  }),
                  kInvalid)
            << key;
    // These are the neighbours of the refused values: 8 follows 1 to 7, 15 and 19 enclose 16 to
    // 18, 116 and 118 enclose 117, and 159 and 166 enclose 160 to 165.
    for (std::int32_t key : {8, 15, 19, 116, 118, 159, 166})
        EXPECT_EQ(error_of([&] {
                      validate_preset_bindings({{{key, 0}, {0, 0}, {0, 0}}});
                  }),
                  "no error")
            << key;
}

TEST(PresetBindings, FilesAreReadStrictlyAndLeftAlone) {
    // "schema=1" is eight characters long, so good.substr(8) below is the file without its schema
    // value and can be given another first line.
    const std::string good = "schema=1\nkey_1=112\nmod_1=0\nkey_2=112\nmod_2=1\nkey_3=0\nmod_3=0\n";
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // The number of keys is checked before their names. With "extra" in place of "schema" there
    // are still seven, so the error comes from looking up the missing key, as it does for the
    // misspelt key_3.
    const std::vector<Case> cases = {
        {"good", good, "no error"},
        {"an eighth line", good + "key_4=0\n", "Invalid Loftra bindings schema"},
        {"schema 2", "schema=2" + good.substr(8), "Invalid Loftra bindings schema"},
        {"six lines", good.substr(0, good.rfind("mod_3")), "Invalid Loftra bindings schema"},
        {"no schema among seven keys", "extra=1" + good.substr(8), "invalid map<K, T> key"},
        {"mod_1 8", "schema=1\nkey_1=112\nmod_1=8\nkey_2=0\nmod_2=0\nkey_3=0\nmod_3=0\n",
         "Invalid or reserved preset key"},
        {"F6", "schema=1\nkey_1=117\nmod_1=0\nkey_2=0\nmod_2=0\nkey_3=0\nmod_3=0\n",
         "Invalid or reserved preset key"},
        {"a duplicate", "schema=1\nkey_1=112\nmod_1=0\nkey_2=0\nmod_2=0\nkey_3=112\nmod_3=0\n",
         "Preset keys must be different"},
        {"a plus sign", "schema=1\nkey_1=+112\nmod_1=0\nkey_2=0\nmod_2=0\nkey_3=0\nmod_3=0\n",
         "Invalid Loftra integer"},
        {"key_3 renamed", "schema=1\nkey_1=112\nmod_1=0\nkey_2=0\nmod_2=0\nkey3=0\nmod_3=0\n",
         "invalid map<K, T> key"},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        write_file(dir.path() / "bindings.ini", c.text);
        PresetBindings loaded{};
        EXPECT_EQ(error_of([&] { loaded = load_preset_bindings(dir.path()); }), c.error) << c.what;
        // Loading must not repair or rewrite the file, whether it is accepted or refused.
        EXPECT_EQ(read_file(dir.path() / "bindings.ini"), c.text) << c.what;
        // The one accepted text binds key 112 twice, with modifiers 0 and 1, and leaves the third
        // slot empty.
        if (std::string(c.error) == "no error") {
            EXPECT_EQ(loaded, (PresetBindings{{{112, 0}, {112, 1}, {0, 0}}})) << c.what;
        }
    }
}

TEST(PresetBindings, AMissingFileMeansNoKeysAndSavingWritesSevenLines) {
    ScratchDirectory dir;
    const std::filesystem::path airlift = dir.path() / "airlift";
    // Neither the file nor its folder exists yet. That means no bindings, not an error.
    EXPECT_EQ(load_preset_bindings(airlift), PresetBindings{});
    // Saving creates the missing folder. The empty first slot is written out as zeros, so the file
    // has its seven lines however many keys are bound.
    save_preset_bindings(airlift, {{{0, 0}, {113, 2}, {65, 5}}});
    EXPECT_EQ(read_file(airlift / "bindings.ini"),
              "schema=1\nkey_1=0\nmod_1=0\nkey_2=113\nmod_2=2\nkey_3=65\nmod_3=5\n");
    EXPECT_EQ(load_preset_bindings(airlift), (PresetBindings{{{0, 0}, {113, 2}, {65, 5}}}));
    // Refused bindings are never written.
    EXPECT_EQ(error_of([&] {
                  save_preset_bindings(airlift, {{{117, 0}, {0, 0}, {0, 0}}});
              }),
              "Invalid or reserved preset key");
    // The earlier bindings still load, so validation comes before the file is touched.
    EXPECT_EQ(load_preset_bindings(airlift), (PresetBindings{{{0, 0}, {113, 2}, {65, 5}}}));
}

}  // namespace
}  // namespace rakoda::test
