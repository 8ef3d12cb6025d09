// vorn-sim --quiet: the plugin's status lines go, the steps, the prints and the other log lines
// stay.

#include <gtest/gtest.h>

#include <string>

#include "support/scenario_play.h"

namespace {

using rakoda::test::play_scenario;

constexpr const char* kTour = R"(
vehicle car plate="Q 1"
enter car
wait 1
ui front_height_down
file text profile:car "schema=4\n"
restart
wait 1
print geometry car
)";

TEST(VornSimQuiet, LeavesOutOnlyTheStatusLines) {
    const std::string loud = play_scenario(kTour);
    const std::string quiet = play_scenario(kTour, true);
    EXPECT_NE(loud.find("[2] Rakoda model="), std::string::npos);
    EXPECT_EQ(quiet.find("Rakoda model="), std::string::npos);
    for (const char* kept : {"> ui front_height_down\n", "[2] Rakoda loaded: ",
                             "[4] Rakoda profile not loaded: ", "geometry of car:\n"}) {
        EXPECT_NE(loud.find(kept), std::string::npos) << kept;
        EXPECT_NE(quiet.find(kept), std::string::npos) << kept;
    }
}

}  // namespace
