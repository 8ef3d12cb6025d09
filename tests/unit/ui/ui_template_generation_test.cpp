// The shipped menu template is generated from the readable script at build time: comments and
// blank lines go, code, strings and indentation stay as written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sim/host/game_folder.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as they are, so comparisons are byte for byte. A file that cannot
// be opened reads as an empty string.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The generator's output for `source`, or "failed" when it refuses.
std::string compacted(const fs::path& source, const fs::path& output) {
    // CMake's script mode sees only the definitions given before -P, so SOURCE and OUTPUT must
    // come first. All output is discarded, which leaves the exit status as the only sign of a
    // refusal.
    const std::string command = std::string("'") + RAKODA_CMAKE + "' -DSOURCE='" +
                                source.string() + "' -DOUTPUT='" + output.string() + "' -P '" +
                                RAKODA_COMPACTOR + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "failed";
    return read_all(output);
}

class UiTemplateGeneration : public ::testing::Test {
  protected:
    void TearDown() override { fs::remove_all(temp_); }
    std::string compact(const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the generator opens the file.
        std::ofstream(temp_ / "in.luau", std::ios::binary | std::ios::trunc) << text;
        return compacted(temp_ / "in.luau", temp_ / "out.luau");
    }
    fs::path temp_ = vornsim::make_temp_directory("rakoda-template");
};

TEST_F(UiTemplateGeneration, TheShippedTemplateIsTheReadableScriptCompactedAndFitsTheLimit) {
    const fs::path shipped = fs::path(RAKODA_DATA_DIR) / "ui" / "rakoda.luau";
    const std::string generated = compacted(RAKODA_UI_SOURCE, temp_ / "generated.luau");
    ASSERT_NE(generated, "failed");
    // Generating afresh and comparing bytes makes a script edited without an updated shipped
    // template fail here.
    EXPECT_EQ(read_all(shipped), generated);
    EXPECT_LT(generated.size(), read_all(RAKODA_UI_SOURCE).size());
    // The plugin refuses a template above 32 KiB.
    EXPECT_LE(fs::file_size(shipped), 32768u);
}

TEST_F(UiTemplateGeneration, DropsCommentsButNoCodeStringOrIndentation) {
    // Cases that are easy to get wrong: "--" inside either string, an apostrophe within double
    // quotes, "a-1" and "- -1" with single minus signs, and "--[" with one bracket, which is an
    // ordinary line comment. The adapter markers and "--!strict" must survive although they look
    // like comments, and the space before a trailing comment goes with it.
    const std::string source =
        "-- header\n"
        "-- adapter begins\n"
        "local host = {} -- the table\n"
        "-- adapter ends\n"
        "\n"
        "--!strict\n"
        "local function f(a)\n"
        "\tif a then return \"a -- b\" end -- trailing\n"
        "\t\treturn 'a' .. \"x's -- y\" .. a-1 --[ not a block\n"
        "\t-- indented comment\n"
        "end\n"
        "f(\" -- \") -- c\n"
        "local n = 2 - -1\n";
    EXPECT_EQ(compact(source),
              "-- adapter begins\n"
              "local host = {}\n"
              "-- adapter ends\n"
              "--!strict\n"
              "local function f(a)\n"
              "\tif a then return \"a -- b\" end\n"
              "\t\treturn 'a' .. \"x's -- y\" .. a-1\n"
              "end\n"
              "f(\" -- \")\n"
              "local n = 2 - -1\n");
    // Long brackets are refused rather than parsed.
    EXPECT_EQ(compact("local s = [[a -- b]]\n"), "failed");
    // A long comment is refused at any level, here two equals signs, unlike the single "--["
    // above.
    EXPECT_EQ(compact("--[==[ block\n]==]\n"), "failed");
}

}  // namespace
