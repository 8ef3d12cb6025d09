// The shipped menu template is generated from the readable script at build time by luau-compact:
// comments and needless whitespace go, local names get short, every other token stays as written.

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
    const std::string command = std::string("'") + RAKODA_COMPACTOR + "' '" + source.string() +
                                "' '" + output.string() + "' >/dev/null 2>&1";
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

TEST_F(UiTemplateGeneration, DropsCommentsAndBlanksAndShortensLocalsOnly) {
    const std::string source =
        "--!nonstrict\n"
        "-- header\n"
        "local host = { key_down = vorn.key_down } -- the table\n"
        "\n"
        "local function step(value, by)\n"
        "\tif value then return \"a -- b\" .. by end -- trailing\n"
        "\t\treturn 'a' .. \"x's -- y\" .. value-1 --[[ a block\n"
        "\tcomment ]] .. [[long -- string]]\n"
        "end\n"
        "for index = 1, 2 do step(index .. string.rep(\"x\", 2), host.key_down) end\n"
        "local n = 2 - -1 local m = n .. 1 .. step\n"
        "print(`{n}-{m}`, math.pi)\n"
        "for index = 1, 2 do local part = index n = n + part end\n";
    // `n` is used most, then `step`: the first names go to them. Bindings that cannot see each
    // other's tokens share a name (`a`: `value`, the first `index`, `n`); the second loop's, which
    // reaches `n`, do not. Globals (`vorn`, `string`, `print`, `math`), fields and strings stay as
    // they are, and a statement that needs a blank before it starts a line.
    EXPECT_EQ(compact(source),
              "--!nonstrict\n"
              "local c={key_down=vorn.key_down}local function b(a,d)if a then\n"
              "return\"a -- b\"..d end\n"
              "return'a'..\"x's -- y\"..a-1 ..[[long -- string]]end\n"
              "for a=1,2 do\n"
              "b(a..string.rep(\"x\",2),c.key_down)end\n"
              "local a=2- -1\n"
              "local d=a..1 ..b\n"
              "print(`{a}-{d}`,math.pi)for e=1,2 do\n"
              "local f=e\n"
              "a=a+f end\n");
    // A script Luau cannot parse is refused, not shipped.
    EXPECT_EQ(compact("local x = 1 +\n"), "failed");
}

}  // namespace
