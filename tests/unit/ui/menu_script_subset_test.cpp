// The shipped menu script stays in the part of Luau that is also Lua 5.1 and reads no global
// outside its adapter and the libraries Luau keeps; the check itself refuses what it must.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/host/game_folder.h"

namespace {

// An exit code of -1 means that the checker did not run or did not end normally, so it cannot be
// mistaken for its own 0 or 1.
struct CheckResult {
    int exit_code = -1;
    std::string output;
};

CheckResult check(const std::filesystem::path& script) {
    // The single quotes hold a script path with blanks together as one argument. 2>&1 adds the
    // error stream, since popen delivers standard output alone.
    const std::string command = std::string(RAKODA_LUA51) + " " + RAKODA_LUA_TESTS_DIR +
                                "/luau_subset_check.lua '" + script.string() + "' " +
                                RAKODA_LUAC51 + " 2>&1";
    CheckResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
    const int status = pclose(pipe);
    // pclose returns a wait status, from which the exit code has to be extracted; a checker ended
    // by a signal gives -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(MenuScriptSubset, TheShippedScriptPassesAndFitsTheTemplateLimit) {
    const std::filesystem::path script =
        std::filesystem::path(RAKODA_DATA_DIR) / "ui" / "rakoda.luau";
    const CheckResult result = check(script);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    // The whole output must match, so a warning beside the "ok" fails too.
    EXPECT_EQ(result.output, "ok\n");
    // The plugin refuses a template above 32 KiB.
    EXPECT_LE(std::filesystem::file_size(script), 32768u);
}

TEST(MenuScriptSubset, RefusesWhatLuauDropsOrTheHostMustNotSee) {
    const std::filesystem::path temp = vornsim::make_temp_directory("rakoda-subset");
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
        {"local x = 1 +", "refused: the script does not parse under Lua 5.1"},
        {"local n = 0\nn += 1", "refused: the script does not parse under Lua 5.1"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path script = temp / "script.luau";
        std::ofstream(script, std::ios::binary | std::ios::trunc)
            << "-- adapter begins\nlocal read = vorn.read_memory\n-- adapter ends\n"
            << c.code << "\nlocal t = os.clock() + math.floor(1.5) + #string.rep('a', 2)\n";
        const CheckResult result = check(script);
        EXPECT_EQ(result.exit_code, 1) << c.code;
        // rfind with position 0 can match only at the start: the output must begin with the
        // refusal, and more may follow.
        EXPECT_EQ(result.output.rfind(c.refusal, 0), 0u) << c.code << "\n" << result.output;
    }
    std::filesystem::remove_all(temp);
}

}  // namespace
