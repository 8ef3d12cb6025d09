// The stand-in host's Luau runtime with scripts that go wrong: one Luau refuses to compile, one
// that raises, one that writes what the sandbox keeps read-only, and ones that run past their
// allowance of steps or memory, in a frame, inside a pcall of their own, or while loading.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "sim/host/menu_script_host.h"
#include "support/scratch_directory.h"

namespace rakoda::test {
namespace {

// Each test writes its Luau source to rakoda.luau in a scratch directory, has the host load it,
// then steps frames and evaluates expressions to see what state the script left. Load failures and
// frame failures land in the same error list, whose newest entry last_error() returns. That list
// outlives a reload on the same host, so a test that loads repeatedly has to count from where it
// stood.
class MenuScriptRuntime : public ::testing::Test {
  protected:
    bool load(const std::string& source) {
        // The stream is a temporary, destroyed at the end of this statement, so the source is
        // flushed and closed before the host reads it.
        std::ofstream(scripts_.path() / "rakoda.luau", std::ios::binary | std::ios::trunc)
            << source;
        return host_.load();
    }
    std::string last_error() const {
        return host_.errors().empty() ? "" : host_.errors().back();
    }

    // Must stay declared before host_, whose initializer takes this directory's path.
    ScratchDirectory scripts_;
    vornsim::MenuScriptHost host_{scripts_.path(), [](int) { return false; }};
};

TEST_F(MenuScriptRuntime, AScriptLuauRefusesIsReportedWithLuausMessageAndLine) {
    EXPECT_FALSE(load("local menu = {}\nlocal x = 1 +\nreturn menu\n"));
    EXPECT_EQ(last_error(),
              "rakoda.luau:3: Expected identifier when parsing expression, got 'return'");
    host_.frame();  // nothing runs and nothing more goes wrong
    EXPECT_EQ(host_.errors().size(), 1u);
    EXPECT_EQ(host_.evaluate("1"), "error: no script");
}

TEST_F(MenuScriptRuntime, AFrameThatRaisesIsReportedAndTheNextFrameRunsAgain) {
    // n rises before the raise, so frame 1 fails at n = 1 and frame 2 passes the check with n = 2.
    ASSERT_TRUE(load("local n = 0\n"
                     "vorn.on_frame(function()\n"
                     "\tn += 1\n"
                     "\tvorn.text(0, 0, 10, 0xffffffff, 'frame ' .. n)\n"
                     "\tif n == 1 then error('boom') end\n"
                     "end)\n"
                     "return { count = function() return n end }\n"));
    host_.frame();
    EXPECT_EQ(last_error(), "rakoda.luau:5: boom");
    host_.frame();
    EXPECT_EQ(host_.errors().size(), 1u);
    // The failed frame had also drawn its text before raising; one op here means it was not
    // carried over.
    ASSERT_EQ(host_.last_frame().ops.size(), 1u);
    EXPECT_EQ(host_.last_frame().ops[0].text, "frame 2");
    EXPECT_EQ(host_.evaluate("Rakoda.count()"), "2");
}

TEST_F(MenuScriptRuntime, TheSandboxKeepsLibrariesReadOnlyAndLeavesOnlyWhatAHostKeeps) {
    EXPECT_FALSE(load("string.format = nil\nreturn {}\n"));
    EXPECT_EQ(last_error(), "rakoda.luau:1: attempt to modify a readonly table");
    // Its own globals go into its own environment.
    ASSERT_TRUE(load("shared_count = 3\nreturn {}\n"));
    EXPECT_EQ(host_.evaluate("shared_count"), "3");
    EXPECT_EQ(host_.evaluate("type(debug)"), "nil");
    EXPECT_EQ(host_.evaluate("type(vorn.read_memory)"), "function");
}

TEST_F(MenuScriptRuntime, AScriptPastItsAllowanceIsStoppedWithAClearMessage) {
    const std::string steps =
        "the script was stopped: it ran past its allowance of " +
        std::to_string(vornsim::MenuScriptHost::kStepAllowance) + " steps";
    // Bytes to MiB: 67108864 >> 20 would print 64.
    const std::string memory = "the script was stopped: it needed more than its " +
                               std::to_string(vornsim::MenuScriptHost::kMemoryAllowance >> 20) +
                               " MiB of memory";
    // Callback cases load successfully because on_frame only registers the function. In the pcall
    // case the stop must get past both the pcall and the outer loop. The pattern case spends its
    // time backtracking inside one string.find call, not in script instructions.
    const struct {
        const char* what;
        const char* source;
        bool loads;
        std::string error;
    } cases[] = {
        {"a loop in a frame", "vorn.on_frame(function()\n\twhile true do end\nend)\nreturn {}\n",
         true, "rakoda.luau:2: " + steps},
        {"a loop that catches its own errors",
         "vorn.on_frame(function()\n\twhile true do\n\t\tpcall(function() while true do end "
         "end)\n\tend\nend)\nreturn {}\n",
         true, "rakoda.luau:3: " + steps},
        {"a loop in a pattern", "vorn.on_frame(function()\n\tstring.find(string.rep('a', "
                                "100000), '.-.-.-.-b')\nend)\nreturn {}\n",
         true, "rakoda.luau:2: " + steps},
        {"memory in a frame",
         "local kept = {}\nvorn.on_frame(function()\n\tfor i = 1, 1e9 do kept[i] = "
         "string.rep('x', 4096) .. i end\nend)\nreturn {}\n",
         true, memory},
        {"a loop while loading", "local n = 0\nwhile true do n += 1 end\nreturn {}\n", false,
         "rakoda.luau:2: " + steps},
    };
    for (const auto& c : cases) {
        // Errors of earlier cases remain, so the second case starts at 1 and must end at 2.
        const std::size_t before = host_.errors().size();
        ASSERT_EQ(load(c.source), c.loads) << c.what << ": " << last_error();
        // A failed load has already added its one error.
        if (c.loads) host_.frame();
        ASSERT_EQ(host_.errors().size(), before + 1) << c.what;
        EXPECT_EQ(last_error(), c.error) << c.what;
        // Stopped: it runs no more frames.
        host_.frame();
        EXPECT_EQ(host_.errors().size(), before + 1) << c.what;
        EXPECT_EQ(host_.evaluate("1"), "error: no script") << c.what;
    }
}

}  // namespace
}  // namespace rakoda::test
