// The air suspension end to end: vorn-sim plays scenarios through the built plugin library, the
// menu's commands going through the real command file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "scenario.h"
#include "scenario_runner.h"
#include "sim/host/game_folder.h"

namespace {

namespace fs = std::filesystem;

// Plays text scenarios through a ScenarioRunner and judges them by what it prints. play() returns
// the whole output, and loftra_lines() picks out the suspension lines so that a test can match the
// first print command with the first line, and so on. kTwoPresets is put in front of each test's
// own commands, so both begin with two stored presets and the car at the second. The temporary
// folder holds the plot that one test writes.
class LoftraScenario : public ::testing::Test {
  protected:
    fs::path temp = vornsim::make_temp_directory("rakoda-loftra-e2e");
    void TearDown() override { fs::remove_all(temp); }

    std::string play(const std::string& scenario) {
        std::ostringstream out;
        vornsim::ScenarioRunner runner(RAKODA_PLUGIN_FILE, RAKODA_DATA_DIR, out);
        runner.run(vornsim::parse_scenario(scenario));
        return out.str();
    }
};

// The "print loftra" lines of the output, in order.
std::vector<std::string> loftra_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("loftra of ", 0) == 0) lines.push_back(line);
    return lines;
}

// One height step is 5 mm. Ten steps down in front and six at the rear give -50 and -30 mm, stored
// as preset 1. Then 14 steps up in front give -50 + 70 = +20, and 10 at the rear give -30 + 50 =
// +20, stored as preset 2. Changing a count changes the heights that the tests expect.
constexpr const char* kTwoPresets = R"(
vehicle car model=0x77 plate="air 7"
enter car
wait 1
ui front_height_down times=10
ui rear_height_down times=6
ui air_save_1
ui front_height_up times=14
ui rear_height_up times=10
ui air_save_2
)";

TEST_F(LoftraScenario, AParkedCarSinksWhenTheEngineStopsAndRisesWhenItDrivesAway) {
    // Preset 2 (high) while moving and stopped, preset 1 (low) when parked.
    const std::string out = play(std::string(kTwoPresets) + R"(
ui air_stopped
ui air_parked
ui air_auto
stop car
wait 3
print loftra car
engine car off
wait 3
print loftra car
engine car on
drive car 25
wait 3
print loftra car
)" + "plot car " + (temp / "ride.svg").string() +
                                 "\n");
    const std::vector<std::string> lines = loftra_lines(out);
    // Three print commands must give three lines; the indexing below relies on it.
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_NE(lines[0].find("ride height +20.0 mm front, +20.0 mm rear"), std::string::npos)
        << lines[0];
    // Checking the engine state, speed and heights in one string ties the low preset to the parked
    // car.
    EXPECT_NE(lines[1].find("engine off, 0.0 km/h; ride height -50.0 mm front, -30.0 mm rear"),
              std::string::npos)
        << lines[1];
    // Driving off brings preset 2 back without another menu command.
    EXPECT_NE(lines[2].find("25.0 km/h; ride height +20.0 mm front, +20.0 mm rear"),
              std::string::npos)
        << lines[2];
    EXPECT_NE(out.find("menu: automatic on, mode moving"), std::string::npos);

    // The plot command names a file in the temporary folder, which is complete once play() has
    // returned.
    std::ifstream svg(temp / "ride.svg");
    std::stringstream picture;
    picture << svg.rdbuf();
    EXPECT_NE(picture.str().find("preset 1 front -50 mm"), std::string::npos);
    EXPECT_NE(picture.str().find("<polyline"), std::string::npos);
}

TEST_F(LoftraScenario, ACarThePlayerLeftKeepsGlidingAndHoldingAndItsDataSurviveARestart) {
    const std::string out = play(std::string(kTwoPresets) + R"(
ui air_order_rear
ui air_apply_1
leave
wait 0.5
print loftra car
wait 2
print loftra car
restart
wait 1
print loftra car
)");
    const std::vector<std::string> lines = loftra_lines(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    // Rear first: half a second in, the rear has moved and the front has not.
    const std::regex heights("ride height ([-+0-9.]+) mm front, ([-+0-9.]+) mm rear");
    std::smatch m;
    // The sign is part of each captured group, so std::stod reads +20.0 and -30.0 directly.
    ASSERT_TRUE(std::regex_search(lines[0], m, heights)) << lines[0];
    EXPECT_EQ(std::stod(m[1]), 20.0);
    // The rear starts at +20 and is bound for -30. A value strictly between the two means it is on
    // its way, while the front is still exactly at its start.
    EXPECT_LT(std::stod(m[2]), 20.0);
    EXPECT_GT(std::stod(m[2]), -30.0);
    // By now 2.5 seconds have passed since the preset was applied, longer than the 2000 ms in the
    // output, so both ends have arrived.
    EXPECT_NE(lines[1].find("ride height -50.0 mm front, -30.0 mm rear"), std::string::npos)
        << lines[1];
    // The menu stops tracking the car once the player leaves, yet the heights above show that its
    // move was finished.
    EXPECT_NE(out.find("menu: not the tracked vehicle"), std::string::npos);
    // After the restart: the files bring the presets and the order back.
    EXPECT_NE(out.rfind("  preset 1: front -50 mm, rear -30 mm"), std::string::npos);
    EXPECT_NE(out.rfind("rear first, 2000 ms"), std::string::npos) << out;
    EXPECT_NE(out.rfind("stored presets 1 2"), std::string::npos);
}

}  // namespace
