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

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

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
    vornsim::abi::PluginInfo info{};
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
    const std::string text = read_file(menu.command_file());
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

TEST_F(UiConversation, AFailedInstallKeepsTheOldScriptButStartsANewSession) {
    vornsim::StandInHost host;
    vornsim::abi::PluginInfo info{};
    ASSERT_EQ(plugin_->init(host.api(), &info), 0);
    vornsim::UiClient menu(folder_->scripts());
    ASSERT_NO_THROW(menu.load_script());
    plugin_->shutdown(host.api());
    const std::filesystem::path installed = folder_->scripts() / "rakoda.luau";
    const std::string script = read_file(installed);

    std::ofstream(folder_->data() / "ui" / "rakoda.luau", std::ios::binary | std::ios::trunc)
        << "local a = @STANCE_ADDRESS@\n";
    host.clear_log();
    ASSERT_EQ(plugin_->init(host.api(), &info), 0);
    EXPECT_EQ(host.count(3, "Rakoda UI startup: UI template placeholder missing/duplicated"), 1u);
    EXPECT_EQ(read_file(installed), script);

    // The library stayed loaded, so the old stamp still names the block; its session is over.
    menu.send("status");
    host.tick(0.02);
    const rakoda::UiStateBlock block = menu.read_state();
    EXPECT_EQ(block.last_command_id, 0u);
    EXPECT_NE(std::string(block.session, 16), menu.session());
    plugin_->shutdown(host.api());
}

}  // namespace
