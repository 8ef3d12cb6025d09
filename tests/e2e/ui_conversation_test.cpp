// The built plugin and a menu client talking as the installed script does: the stamped address
// and session, the state block, and the command file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "sim/host/game_folder.h"
#include "sim/host/plugin_library.h"
#include "sim/host/stand_in_host.h"
#include "sim/host/ui_client.h"

namespace {

class UiConversation : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = vornsim::make_temp_directory("rakoda-e2e-ui");
        folder_ = std::make_unique<vornsim::GameFolder>(temp_, RAKODA_PLUGIN_FILE, RAKODA_DATA_DIR);
        plugin_ = std::make_unique<vornsim::PluginLibrary>(folder_->plugin_file());
    }
    void TearDown() override {
        plugin_.reset();
        std::filesystem::remove_all(temp_);
    }

    std::filesystem::path temp_;
    std::unique_ptr<vornsim::GameFolder> folder_;
    std::unique_ptr<vornsim::PluginLibrary> plugin_;
};

TEST_F(UiConversation, TheMenuReadsTheBlockAndItsCommandsAreConsumed) {
    vornsim::StandInHost host;
    rakoda::PluginInfo info{};
    ASSERT_EQ(plugin_->init(host.api(), &info), 0);
    vornsim::UiClient menu(folder_->scripts());
    ASSERT_NO_THROW(menu.load_script());
    rakoda::UiStateBlock block = menu.read_state();
    EXPECT_EQ(block.magic, rakoda::kUiStateMagic);
    EXPECT_EQ(block.state_flags & rakoda::ui_state_flag::kActive, 1u);
    EXPECT_EQ(std::string(block.session, 16), menu.session());

    std::uint32_t last = 0;
    for (int i = 0; i < 40; ++i) {
        last = menu.send(i % 2 ? "status" : "air");
        host.tick(0.02);
    }
    block = menu.read_state();
    EXPECT_EQ(block.last_command_id, last);
    EXPECT_EQ(std::string(block.status_text), "Unknown UI command ignored.");
    // The file keeps only the last 32 commands.
    std::ifstream file(menu.command_file(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::size_t commands = 0;
    for (std::size_t at = text.find("\"id\":"); at != std::string::npos;
         at = text.find("\"id\":", at + 1))
        ++commands;
    EXPECT_EQ(commands, 32u);
    EXPECT_NE(text.find("{\"id\":" + std::to_string(last - 31) + ","), std::string::npos);

    const std::string first_session = menu.session();
    plugin_->shutdown(host.api());
    EXPECT_EQ(menu.read_state().state_flags & rakoda::ui_state_flag::kActive, 0u);

    ASSERT_EQ(plugin_->init(host.api(), &info), 0);
    menu.load_script();
    EXPECT_NE(menu.session(), first_session);
    host.tick(0.02);
    EXPECT_EQ(menu.read_state().last_command_id, 0u);  // the old session's file runs nothing
    plugin_->shutdown(host.api());
}

}  // namespace
