// The built plugin library loaded with dlopen into a laid-out game folder, as a user's host would.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "sim/host/game_folder.h"
#include "sim/host/plugin_library.h"
#include "sim/host/stand_in_host.h"

namespace {

using vornsim::GameFolder;
using vornsim::HostConfig;
using vornsim::PluginLibrary;
using vornsim::StandInHost;

class PluginLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = vornsim::make_temp_directory("rakoda-e2e");
        folder_ = std::make_unique<GameFolder>(temp_, RAKODA_PLUGIN_FILE, RAKODA_DATA_DIR);
        plugin_ = std::make_unique<PluginLibrary>(folder_->plugin_file());
    }
    void TearDown() override {
        // Unloads the library before its folder is deleted.
        plugin_.reset();
        std::filesystem::remove_all(temp_);
    }

    std::filesystem::path temp_;
    std::unique_ptr<GameFolder> folder_;
    std::unique_ptr<PluginLibrary> plugin_;
};

TEST_F(PluginLoading, StartsTicksAndShutsDownWithItsLogLines) {
    StandInHost host;
    vornsim::abi::PluginInfo info{};
    ASSERT_EQ(plugin_->init(host.api(), &info), 0);
    EXPECT_EQ(host.count(2,
                         "Rakoda loaded: persistent model+plate height, total track width and "
                         "camber; shared handling untouched"),
              1u);
    ASSERT_TRUE(host.tick_registered());
    // 120 ticks of a sixtieth of a second make two seconds of running.
    for (int i = 0; i < 120; ++i) host.tick(1.0 / 60.0);
    plugin_->shutdown(host.api());
    EXPECT_FALSE(host.tick_registered());
    // The plugin must give back the very handle the host handed out, not just unregister
    // something.
    EXPECT_EQ(host.unregistered_handle(), host.config().handle_to_give);
    ASSERT_FALSE(host.log().empty());
    // Compared as the last entry, so no other line may follow the status line at shutdown.
    EXPECT_EQ(host.log().back(),
              (vornsim::LogLine{3, "Rakoda: no four-wheel vehicle with readable model + plate"}));
}

}  // namespace
