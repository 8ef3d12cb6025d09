// The installed menu script's protocol layer, run by Lua 5.1 against a block this plugin
// published; the command file it writes goes through the plugin's own poll.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "sim/host/ui_client.h"
#include "store/hex_text.h"
#include "support/ui_fixture.h"
#include "ui/ui_poll.h"
#include "ui/ui_publish.h"

namespace rakoda {
namespace {

std::map<std::string, std::string> run_lua(const std::string& command) {
    std::map<std::string, std::string> fields;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return fields;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const std::size_t eq = text.find('=');
        if (eq != std::string::npos) fields[text.substr(0, eq)] = text.substr(eq + 1);
    }
    fields["exit"] = std::to_string(pclose(pipe));
    return fields;
}

class UiScriptProtocol : public test::UiFixture {};

TEST_F(UiScriptProtocol, DecodesTheBlockAndSendsCommandsThePluginRuns) {
    if (std::string(RAKODA_LUA51).empty()) GTEST_SKIP() << "lua5.1 is not installed";
    state().tracked_key = VehicleKey{0xbeef, "AB 12"};
    state().geometry_applied = true;
    state().settings.front_height_mm = -40;
    state().settings.rear_camber_tenths = -15;
    state().settings.rear_wheel_width_percent = 120;
    state().status_text = "Setting updated.";
    state().ui_bridge.last_command_id = 41;
    while (state().generation() <= 0xFFFFFFFFull) state().selection_generation += 0x90000000ull;
    publish_ui_state(true);

    const std::optional<UiStateBlock> block =
        vornsim::read_ui_state_block(reinterpret_cast<std::uintptr_t>(&state().ui_bridge.block));
    ASSERT_TRUE(block);
    const std::filesystem::path saved = temp_ / "block.bin";
    test::write_file(saved, std::string_view(reinterpret_cast<const char*>(&*block), 512));

    std::map<std::string, std::string> f =
        run_lua(std::string(RAKODA_LUA51) + " " + RAKODA_LUA_TESTS_DIR + "/ui_protocol_check.lua " +
                (scripts() / "rakoda.luau").string() + " " + saved.string() + " " +
                (scripts() / ".data").string());
    EXPECT_EQ(f["exit"], "0");
    EXPECT_EQ(f["retried"], "true");
    EXPECT_EQ(f["active"], "true");
    EXPECT_EQ(f["tracked"], "true");
    EXPECT_EQ(f["profile_read"], "false");
    EXPECT_EQ(f["geometry_applied"], "true");
    EXPECT_EQ(f["last_command_id"], "41");
    EXPECT_EQ(f["front_height_mm"], "-40");
    EXPECT_EQ(f["rear_camber_tenths"], "-15");
    EXPECT_EQ(f["rear_wheel_width_percent"], "120");
    EXPECT_EQ(f["front_wheel_diameter_percent"], "100");
    EXPECT_EQ(f["generation"], model_hex(state().generation()));
    EXPECT_EQ(f["session"], session());
    EXPECT_EQ(f["session_matches"], "true");
    EXPECT_EQ(f["plate"], "AB 12");
    EXPECT_EQ(f["model"], "000000000000beef");
    EXPECT_EQ(f["status"], "Setting updated.");
    EXPECT_EQ(f["capture_slot"], "0");
    EXPECT_EQ(f["motion_progress"], "1000");

    poll_ui_commands();
    EXPECT_EQ(state().ui_bridge.last_command_id, 43u);
    std::lock_guard lock(state().action_mutex);
    ASSERT_EQ(state().stance_actions.size(), 2u);
    EXPECT_EQ(state().stance_actions[0].command_id, 0u);
    EXPECT_EQ(state().stance_actions[1].command_id, 30u);
    EXPECT_EQ(state().stance_actions[1].generation, state().generation());
}

}  // namespace
}  // namespace rakoda
