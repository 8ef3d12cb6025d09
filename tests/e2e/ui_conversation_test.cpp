// The built plugin and the installed menu script, run by the stand-in script runtime: the stamped
// address and session, the state block, and the command file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "sim/host/game_folder.h"
#include "sim/host/menu_script_host.h"
#include "sim/host/plugin_library.h"
#include "sim/host/stand_in_host.h"

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Each test gets its own temporary folder with the plugin loaded but not initialised. The tests
// call init and shutdown themselves, because ending one session and starting another on the same
// loaded library is part of what they check.
class UiConversation : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = vornsim::make_temp_directory("rakoda-e2e-ui");
        folder_ = std::make_unique<vornsim::GameFolder>(temp_, RAKODA_PLUGIN_FILE, RAKODA_DATA_DIR);
        plugin_ = std::make_unique<vornsim::PluginLibrary>(folder_->plugin_file());
    }
    void TearDown() override {
        // The library object goes before its folder is deleted: on Windows, the file of a loaded
        // library cannot be removed.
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
    vornsim::MenuScriptHost menu(folder_->scripts(), nullptr);
    ASSERT_TRUE(menu.load());
    EXPECT_EQ(menu.state_field("active"), "true");
    // One side comes from the plugin's block, the other is the value the installed script carries,
    // so equality shows that both belong to the same session.
    EXPECT_EQ(menu.state_field("session"), menu.evaluate("Rakoda.session"));

    // Ids start at 1 and rise by one with each send, so the 40 rounds end at id 40. A tick after
    // every send lets the plugin consume each command before the next is written.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(menu.send(i % 2 ? "status" : "air"));
        host.tick(0.02);
    }
    EXPECT_EQ(menu.state_field("last_command_id"), "40");
    EXPECT_EQ(menu.state_field("status"), "Unknown UI command ignored.");
    // The file keeps only the last 32 commands.
    const std::string text = read_file(menu.data_folder() / "rakoda.json");
    std::size_t commands = 0;
    // Every stored command carries one "id": key, so counting the keys counts the commands; at + 1
    // moves the search past the match just found.
    for (std::size_t at = text.find("\"id\":"); at != std::string::npos;
         at = text.find("\"id\":", at + 1))
        ++commands;
    EXPECT_EQ(commands, 32u);
    // Ids 9 to 40 remain, since 40 - 32 + 1 = 9. The comma in the pattern stops a longer number
    // that begins with 9 from matching.
    EXPECT_NE(text.find("{\"id\":9,"), std::string::npos);

    // Taken before the restart, because loading the reinstalled script replaces the value.
    const std::string first_session = menu.evaluate("Rakoda.session");
    plugin_->shutdown(host.api());
    EXPECT_EQ(menu.state_field("active"), "false");

    ASSERT_EQ(plugin_->init(host.api(), &info), 0);
    ASSERT_TRUE(menu.load());
    EXPECT_NE(menu.evaluate("Rakoda.session"), first_session);
    host.tick(0.02);
    EXPECT_EQ(menu.state_field("last_command_id"), "0");  // the old session's file runs nothing
    plugin_->shutdown(host.api());
}

TEST_F(UiConversation, AFailedInstallKeepsTheOldScriptButStartsANewSession) {
    vornsim::StandInHost host;
    vornsim::abi::PluginInfo info{};
    ASSERT_EQ(plugin_->init(host.api(), &info), 0);
    vornsim::MenuScriptHost menu(folder_->scripts(), nullptr);
    ASSERT_TRUE(menu.load());
    plugin_->shutdown(host.api());
    const std::filesystem::path installed = folder_->scripts() / "rakoda.luau";
    const std::string script = read_file(installed);

    // With the other placeholders gone, the template can no longer be stamped. The unnamed stream
    // closes at the end of this statement, so the text is on disk before init reads it.
    std::ofstream(folder_->data() / "ui" / "rakoda.luau", std::ios::binary | std::ios::trunc)
        << "local a = @STANCE_ADDRESS@\n";
    host.clear_log();
    // A failed menu install does not fail init: it still returns 0 and only logs the problem.
    ASSERT_EQ(plugin_->init(host.api(), &info), 0);
    EXPECT_EQ(host.count(3, "Rakoda UI startup: UI template placeholder missing/duplicated"), 1u);
    EXPECT_EQ(read_file(installed), script);

    // The library stayed loaded, so the old stamp still names the block; its session is over,
    // and the old script sends nothing for it.
    EXPECT_NE(menu.state_field("session"), menu.evaluate("Rakoda.session"));
    menu.send("status");
    host.tick(0.02);
    EXPECT_EQ(menu.state_field("last_command_id"), "0");
    plugin_->shutdown(host.api());
}

}  // namespace
