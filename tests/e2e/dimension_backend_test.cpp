// The built plugin checks the game image at start-up through the stand-in OS, as it would
// check the real executable.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "sim/game/sim_game.h"
#include "sim/host/game_folder.h"
#include "sim/host/plugin_library.h"
#include "sim/host/stand_in_host.h"

namespace {

// Runs init and shutdown once with a simulated game image in the process and once without, and
// expects exactly one backend verdict line at the matching log level each time. Each case builds
// its own folder, library, host and game, so a count never includes a line from the other case.
struct VerdictCase {
    bool image_present;
    std::int32_t level;
    std::string verdict;
};

TEST(DimensionBackend, StartupLogsTheVerdictForTheGameInTheProcess) {
    const VerdictCase cases[] = {
        {true, 2, "verified; no animation hook"},
        {false, 3, "Supported game image unavailable"},
    };
    for (const VerdictCase& c : cases) {
        const std::filesystem::path temp = vornsim::make_temp_directory("rakoda-e2e");
        {
            vornsim::GameFolder folder(temp, RAKODA_PLUGIN_FILE, RAKODA_DATA_DIR);
            vornsim::PluginLibrary plugin(folder.plugin_file());
            vornsim::StandInHost host;
            vornsim::SimGame game(host, vornsim::SimGame::Options{c.image_present});
            vornsim::abi::PluginInfo info{};
            ASSERT_EQ(plugin.init(host.api(), &info), 0);
            plugin.shutdown(host.api());
            EXPECT_EQ(host.count(c.level, "Rakoda native Mod Shop dimension backend: " + c.verdict),
                      1u)
                << c.verdict;
        }
        // The inner block has ended, so the library is unloaded and the folder object destroyed
        // before their files are removed.
        std::filesystem::remove_all(temp);
    }
}

}  // namespace
