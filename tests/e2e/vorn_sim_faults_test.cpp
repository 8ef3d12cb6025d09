// vorn-sim's short-read step through the built plugin: a read cut short where the plugin needs
// the bytes stops the stance, one cut short where it needs none does not, and the step refuses
// what it cannot mean.

#include <gtest/gtest.h>

#include <string>

#include "scenario.h"
#include "support/scenario_play.h"

namespace {

using rakoda::test::play_scenario;

// The saved stance of the faults scenario, applied when the player gets in with `part` marked.
std::string entering_with_short_read(const std::string& part) {
    return "vehicle car model=0x2b5f plate=\"rkd 01\"\n"
           "file text profile:car \"schema=4\\nmodel=0000000000002b5f\\nplate_hex=524b44203031\\n"
           "front_height_mm=-30\\nrear_height_mm=0\\nfront_track_width_mm=0\\n"
           "rear_track_width_mm=0\\nfront_camber_tenths=0\\nrear_camber_tenths=0\\n"
           "front_wheel_diameter_percent=100\\nrear_wheel_diameter_percent=100\\n"
           "front_wheel_width_percent=100\\nrear_wheel_width_percent=100\\n\"\n"
           "short-read car " + part + " on\n"
           "enter car\nwait 1\nprint geometry car\n"
           "short-read car " + part + " off\n"
           "wait 1\nprint geometry car\n";
}

constexpr const char* kStanding = "front left  x -0.7800 m  camber -0.00 deg  height +0.0000 m\n";
constexpr const char* kLowered = "front left  x -0.7800 m  camber -0.00 deg  height -0.0300 m\n";

TEST(VornSimShortRead, StopsTheStanceOnlyWhereThePluginNeedsTheMissingBytes) {
    // The wheel's translation: the binding cannot be verified until reads are whole again.
    const std::string refused = play_scenario(entering_with_short_read("pose:0"));
    const std::size_t marked = refused.find("> short-read car pose:0 on");
    const std::size_t message = refused.find("Wheel binding could not be verified", marked);
    const std::size_t standing = refused.find(kStanding, message);
    ASSERT_NE(marked, std::string::npos) << refused;
    ASSERT_NE(message, std::string::npos) << refused;
    ASSERT_NE(standing, std::string::npos) << refused;
    EXPECT_NE(refused.find(kLowered, refused.find("> short-read car pose:0 off")),
              std::string::npos)
        << refused;

    // A word of the wheel's rig it never uses, inside the stretch it reads at once.
    const std::string applied = play_scenario(entering_with_short_read("wheel:0+0xC20"));
    const std::size_t first_print = applied.find("> print geometry car");
    ASSERT_NE(first_print, std::string::npos) << applied;
    EXPECT_NE(applied.find(kLowered, first_print), std::string::npos) << applied;
    EXPECT_EQ(applied.find("could not be verified"), std::string::npos) << applied;
}

TEST(VornSimShortRead, RefusesAStepItCannotMean) {
    for (const char* step : {"short-read car wheel:0 maybe", "short-read car wheel:0+-8 on",
                             "short-read car wheel:0+x on", "short-read car tyre:0 on"})
        EXPECT_THROW(play_scenario(std::string("vehicle car\n") + step), vornsim::ScenarioError)
            << step;
}

}  // namespace
