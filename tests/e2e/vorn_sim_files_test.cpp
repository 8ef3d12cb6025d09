// vorn-sim's file steps through the built plugin: a damaged profile is refused and comes back
// once mended, a link or a directory in a file's place is refused, and the steps themselves
// place exactly what they say and nothing outside the game folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "file_steps.h"
#include "scenario.h"
#include "scenario_runner.h"
#include "sim/host/game_folder.h"
#include "support/scenario_play.h"

namespace {

namespace fs = std::filesystem;

using rakoda::test::play_scenario;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each scenario prints these lines, in this order.
TEST(VornSimFiles, TheProfileScenariosShowRefusalsAndRecovery) {
    const struct {
        const char* scenario;
        std::vector<std::string> lines;
    } cases[] = {
        {"damaged-profile.txt",
         {
             "[4] Rakoda profile not loaded: Incomplete profile identity/schema\n",
             // mended: the profile's -20 mm front height is on the car
             "front left  x -0.7800 m  camber -0.00 deg  height -0.0200 m\n",
             "[3] Rakoda UI request refused: UI store is not an ordinary file\n",
             "[4] Rakoda profile not loaded: Empty, truncated or binary profile\n",
             "  status: Profile deleted; settings reset.\n",
         }},
        {"linked-profile.txt",
         {
             "[4] Rakoda profile not loaded: Profile path is not a regular file\n",
             // the link's target (-40 mm) is never read
             "front left  x -0.7800 m  camber -0.00 deg  height +0.0000 m\n",
             "front left  x -0.7800 m  camber -0.00 deg  height -0.0200 m\n",
         }},
    };
    for (const auto& c : cases) {
        const std::string out =
            play_scenario(read_text(fs::path(RAKODA_SCENARIOS_DIR) / c.scenario));
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = out.find(line, at);
            ASSERT_NE(found, std::string::npos)
                << c.scenario << ": missing, or out of order: " << line << out;
            at = found + line.size();
        }
        EXPECT_EQ(out.find("height -0.0400 m"), std::string::npos) << c.scenario << out;
    }
}

class FileSteps : public ::testing::Test {
  protected:
    void TearDown() override { fs::remove_all(temp_); }

    void file(const std::string& line) {
        const auto steps = vornsim::parse_scenario(line);
        vornsim::play_file_step(steps.at(0), places_);
    }

    // Members in this order: the places are built from the fresh folder.
    fs::path temp_ = vornsim::make_temp_directory("vorn-sim-files");
    vornsim::FilePlaces places_{temp_ / "data", temp_ / "scripts" / ".data" / "rakoda.json",
                                [this](const vornsim::ScenarioStep&, const std::string& name) {
                                    return temp_ / "data" / "profiles" / (name + ".ini");
                                }};
};

TEST_F(FileSteps, EachStepLeavesWhatItNames) {
    const fs::path profile = temp_ / "data" / "profiles" / "car.ini";
    file(R"(file text profile:car "a=1\nb\t2\\")");
    EXPECT_EQ(read_text(profile), "a=1\nb\t2\\");
    file("file bytes profile:car 00ff0a");
    EXPECT_EQ(read_text(profile), std::string("\0\xff\n", 3));
    file("file directory profile:car");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(profile)));
    file("file text other.ini x");
    file("file link profile:car other.ini");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(profile)));
    EXPECT_EQ(fs::read_symlink(profile), temp_ / "data" / "other.ini");
    file("file delete profile:car");
    EXPECT_FALSE(fs::exists(fs::symlink_status(profile)));
    EXPECT_EQ(read_text(temp_ / "data" / "other.ini"), "x");  // a link goes, not its target
    file("file text commands {}");
    EXPECT_EQ(read_text(temp_ / "scripts" / ".data" / "rakoda.json"), "{}");
}

TEST_F(FileSteps, RefusesPathsOutsideTheDataFolderAndMalformedSteps) {
    for (const char* line :
         {"file text ../outside.txt x", "file delete .", "file delete /tmp", "file bytes a.ini 0",
          "file bytes a.ini zz", R"(file text a.ini "x\q")", "file touch a.ini"})
        EXPECT_THROW(file(line), vornsim::ScenarioError) << line;
    EXPECT_FALSE(fs::exists(temp_ / "outside.txt"));
    EXPECT_FALSE(fs::exists(temp_ / "data"));  // nothing was placed by a refused step
}

TEST(VornSimProfileName, IsTheModelAndTheTrimmedUpperCasePlateInHex) {
    EXPECT_EQ(vornsim::profile_file_name(0x1234, " ab 12 "), "0000000000001234__4142203132.ini");
}

}  // namespace
