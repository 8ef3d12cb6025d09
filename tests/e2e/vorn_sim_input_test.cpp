// vorn-sim's input tour through the built plugin: what the game gets of the player's keys,
// mouse and pad with the menu closed, open, just closed, and with another program in front.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scenario_play.h"

namespace {

namespace fs = std::filesystem;

TEST(VornSimInput, TheInputTourShowsWhatTheGameGets) {
    std::ifstream in(fs::path(RAKODA_SCENARIOS_DIR) / "input.txt", std::ios::binary);
    const std::string out =
        rakoda::test::play_scenario(std::string(std::istreambuf_iterator<char>(in), {}));
    const std::string expected[] = {
        "[2] Rakoda host input guard import coverage=255\n",
        // closed: everything but F6
        "  its window got: Ctrl down F1 down F1 up Ctrl up; 1 left and 0 right clicks, wheel 120",
        // open: the pad reads neutral, no click or wheel reaches the window, raw keys blanked
        "; pad 0 none\n",
        "  its window got: Space down Space up; 0 left and 0 right clicks, wheel 0",
        "input-held",
        "> press Esc\n",
        // just closed with A held: A stays hidden until released once
        "; pad 0 none\n",
        "; pad 0 A\n",
        // another program had B first, even before an armed key capture; the recreated window
        // is hooked and gets B again
        "> foreground other\n",
        "  status: Press a preset key (Ctrl/Shift/Alt allowed); Esc cancels.\n",
        "  its window got: B down B up; 0 left",
    };
    std::size_t at = 0;
    for (const std::string& line : expected) {
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << out;
        at = found + line.size();
    }
    EXPECT_EQ(out.find("F6 down"), std::string::npos) << out;
}

}  // namespace
