// The menu script as Luau sees it: the readable script reaches no global outside its adapter and
// the libraries a host keeps and passes Luau's analyzer with its own configuration (nonstrict,
// the host's `vorn` declared, lints as errors) under both of Luau's type solvers, and the shipped
// one, the same tree (compacted_script_test.cpp), fits the template limit; and each check refuses
// what it must.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script/script_globals.h"
#include "support/scratch_directory.h"

namespace rakoda::test {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Analysis {
    int exit_code = -1;
    std::string output;
};

// luau-analyze on `source`, in a folder holding the script's configuration.
Analysis analyze(const std::string& source, const char* solver) {
    ScratchDirectory folder;
    fs::copy_file(RAKODA_LUAU_CONFIG, folder.path() / ".luaurc");
    const fs::path script = folder.path() / "script.luau";
    std::ofstream(script, std::ios::binary) << source;
    const std::string command = std::string(RAKODA_LUAU_ANALYZE) + " --solver=" + solver + " '" +
                                script.string() + "' 2>&1";
    Analysis result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(MenuScriptCheck, TheReadableScriptPassesAndTheShippedOneFitsTheTemplateLimit) {
    const std::string source = file_text(RAKODA_UI_SOURCE);
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(refused_globals(source), std::vector<std::string>{});
    for (const char* solver : {"new", "old"}) {
        const Analysis result = analyze(source, solver);
        EXPECT_EQ(result.exit_code, 0) << solver << "\n" << result.output;
        EXPECT_EQ(result.output, "") << solver;
    }
    // The plugin refuses a template above 32 KiB.
    EXPECT_LE(fs::file_size(RAKODA_SHIPPED_SCRIPT), 32768u);
}

TEST(MenuScriptCheck, RefusesGlobalsAHostDropsOrMustNotShow) {
    const struct {
        const char* code;
        const char* refusal;
    } cases[] = {
        {"local f = io.open('x')", "refused: io.open at line 4"},
        {"local ok = os.execute('x')", "refused: os.execute at line 4"},
        {"local f = loadstring('x')", "refused: loadstring at line 4"},
        {"setfenv(1, {})", "refused: setfenv at line 4"},
        {"local d = string.dump", "refused: string.dump at line 4"},
        {"local s = string\nlocal d = s.dump", "refused: string at line 4"},
        {"local r = vorn.read_memory", "refused: vorn outside the adapter at line 4"},
        {"shared = 1", "refused: a write of the global shared at line 4"},
        {"function shared() end", "refused: a write of the global shared at line 4"},
        {"local x = 1 +", "refused: the script does not parse: Expected identifier when parsing "
                          "expression, got 'local' at line 5"},
    };
    for (const auto& c : cases) {
        const std::string source =
            std::string("-- adapter begins\nlocal read = vorn.read_memory\n-- adapter ends\n") +
            c.code + "\nlocal t = os.clock() + math.floor(1.5) + #string.rep('a', 2)\n";
        EXPECT_EQ(refused_globals(source), std::vector<std::string>{c.refusal}) << c.code;
    }
}

// What the analyzer finds that the globals check cannot: a name nobody declared, anywhere, and
// a field a function reads that its table's constructor does not declare (the old solver).
TEST(MenuScriptCheck, TheAnalyzerRefusesUnknownGlobalsAndFieldsOutsideTheConstructor) {
    const struct {
        const char* what;
        const char* solver;
        const char* source;
        const char* finding;
    } cases[] = {
        {"unknown global", "new", "local x = vorm.clock()\nreturn x\n",
         "script.luau(1,11): TypeError: Unknown global 'vorm'"},
        {"unknown global", "old", "local x = vorm.clock()\nreturn x\n",
         "script.luau(1,11): TypeError: Unknown global 'vorm'"},
        {"field outside the constructor", "old",
         "local menu = { open = false }\nlocal function row(height)\n\tlocal top = menu.y\n"
         "\tmenu.y = menu.y + height\n\treturn top\nend\nreturn row\n",
         "script.luau(3,14): TypeError: Key 'y' not found in table 'menu'"},
        {"lint", "new", "local unused = vorn\n",
         "script.luau(1,7): LocalUnused: Variable 'unused' is never used"},
    };
    for (const auto& c : cases) {
        const Analysis result = analyze(c.source, c.solver);
        EXPECT_EQ(result.exit_code, 1) << c.what << " (" << c.solver << ")";
        EXPECT_NE(result.output.find(c.finding), std::string::npos)
            << c.what << " (" << c.solver << ")\n"
            << result.output;
    }
}

}  // namespace
}  // namespace rakoda::test
