// The installed menu script's protocol layer, run by the stand-in script runtime against this
// plugin's block; the command file it writes goes through the plugin's own poll.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "host/tick.h"
#include "store/hex_text.h"
#include "support/menu_fixture.h"
#include "ui/ui_poll.h"
#include "ui/ui_publish.h"

namespace rakoda {
namespace {

class UiScriptProtocol : public test::MenuFixture {
  protected:
    std::vector<StanceAction> stance_actions() {
        std::lock_guard lock(state().action_mutex);
        return state().stance_actions;
    }
    std::string field(const std::string& name) { return menu_->state_field(name); }
};

TEST_F(UiScriptProtocol, DecodesTheBlockAndSendsCommandsThePluginRuns) {
    state().tracked_key = VehicleKey{0xbeef, "AB 12"};
    state().geometry_applied = true;
    state().settings.front_height_mm = -40;
    state().settings.rear_camber_tenths = -15;
    state().settings.rear_wheel_width_percent = 120;
    state().status_text = "Setting updated.";
    state().ui_bridge.last_command_id = 41;
    while (state().generation() <= 0xFFFFFFFFull) state().selection_generation += 0x90000000ull;
    publish_ui_state(true);

    // The first copy meets a publication in progress; the script takes it again.
    menu_->tear_block_reads(1);
    EXPECT_EQ(field("active"), "true");
    EXPECT_EQ(menu_->evaluate("Rakoda.read_state() ~= nil"), "true");
    const std::pair<const char*, std::string> expected[] = {
        {"tracked", "true"},
        {"profile_read", "false"},
        {"geometry_applied", "true"},
        {"last_command_id", "41"},
        {"front_height_mm", "-40"},
        {"rear_camber_tenths", "-15"},
        {"rear_wheel_width_percent", "120"},
        {"front_wheel_diameter_percent", "100"},
        {"generation", model_hex(state().generation())},
        {"session", session()},
        {"plate", "AB 12"},
        {"model", "000000000000beef"},
        {"status", "Setting updated."},
        {"capture_slot", "0"},
        {"motion_progress", "1000"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(field(name), value) << name;
    EXPECT_EQ(menu_->evaluate("Rakoda.session"), session());

    ASSERT_TRUE(menu_->send("front_height_up"));
    ASSERT_TRUE(menu_->send("save"));
    poll_ui_commands();
    EXPECT_EQ(state().ui_bridge.last_command_id, 43u);
    const std::vector<StanceAction> actions = stance_actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].command_id, 0u);
    EXPECT_EQ(actions[1].command_id, 30u);
    EXPECT_EQ(actions[1].generation, state().generation());
}

TEST_F(UiScriptProtocol, ABlockThatNeverSettlesIsNotAccepted) {
    menu_->tear_block_reads(1000);
    EXPECT_EQ(menu_->evaluate("Rakoda.read_state()"), "nil");
    EXPECT_FALSE(menu_->send("status"));
    EXPECT_FALSE(std::filesystem::exists(command_file()));
}

TEST_F(UiScriptProtocol, AReaderOnAnotherThreadNeverAcceptsATornCopy) {
    // Every publication below writes one letter throughout the status and a matching capture
    // slot; a copy mixing two publications shows as a disagreement.
    std::string counts;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        counts = menu_->evaluate(R"((function()
            local accepted, torn = 0, 0
            for _ = 1, 5000 do
                local s = Rakoda.read_state()
                if s and #s.status == 127 then
                    accepted = accepted + 1
                    local letter = string.byte(s.status, 1)
                    if s.capture_slot ~= letter + 1 or s.status ~= string.rep(string.char(letter), 127) then
                        torn = torn + 1
                    end
                end
            end
            return accepted .. " " .. torn
        end)())");
        done = true;
    });
    for (int i = 0; !done.load(); ++i) {
        const char letter = static_cast<char>('a' + i % 26);
        state().status_text = std::string(127, letter);
        state().capture_slot = letter;
        on_script_tick(0, 0.001);  // the tick publishes
    }
    reader.join();
    const std::size_t blank = counts.find(' ');
    ASSERT_NE(blank, std::string::npos) << counts;
    EXPECT_GT(std::stoi(counts.substr(0, blank)), 0) << counts;
    EXPECT_EQ(counts.substr(blank + 1), "0") << counts;
}

// A name the plugin would refuse would make it refuse the whole file, with every command kept
// in it; the script refuses it instead, and the next command runs at once.
TEST_F(UiScriptProtocol, SendRefusesNamesThePluginWouldRefuse) {
    const std::string refused[] = {"front-height_up",    "front height_up", "front\\\"up", "",
                                   std::string(65, 'a'), "caf\xc3\xa9"};
    for (const std::string& name : refused) {
        EXPECT_EQ(
            menu_->evaluate("select(2, Rakoda.send(Rakoda.read_state(), [==[" + name + "]==]))"),
            "The menu refused an invalid command name.")
            << name;
    }
    EXPECT_FALSE(std::filesystem::exists(command_file()));
    ASSERT_TRUE(menu_->send(std::string(64, 'a')));  // the longest name the plugin reads
    ASSERT_TRUE(menu_->send("front_height_up"));
    poll_ui_commands();
    EXPECT_EQ(state().status_text, "Unknown UI command ignored.");
    EXPECT_EQ(state().ui_bridge.last_command_id, 2u);
    ASSERT_EQ(stance_actions().size(), 1u);
}

// A file the plugin refused (here damaged after the script wrote it) is written once more with
// the commands that did not run; refused again, they are dropped, and the next click works.
TEST_F(UiScriptProtocol, ARefusedFileIsRetriedOnceAndThenDropped) {
    ASSERT_TRUE(menu_->send("front_height_up"));
    test::write_file(command_file(), "{\"commands\":[{\"id\":1,");
    poll_ui_commands();
    publish_ui_state(true);
    ASSERT_EQ(state().status_text, "Could not read UI requests; retrying.");
    const std::string recover = "Rakoda.recover_refused_file(Rakoda.read_state())";
    EXPECT_EQ(menu_->evaluate(recover), "nil");  // too soon: the plugin may not have polled
    vornsim::os::advance_ms(150);
    EXPECT_EQ(menu_->evaluate(recover),
              "Rakoda could not read the menu's request; sending it again.");
    poll_ui_commands();
    EXPECT_EQ(state().ui_bridge.last_command_id, 1u);
    ASSERT_EQ(stance_actions().size(), 1u);

    ASSERT_TRUE(menu_->send("rear_height_up"));
    test::write_file(command_file(), "{\"commands\":[{\"id\":2,");
    poll_ui_commands();
    publish_ui_state(true);
    vornsim::os::advance_ms(150);
    EXPECT_EQ(menu_->evaluate(recover),
              "Rakoda could not read the menu's request; sending it again.");
    test::write_file(command_file(), "{\"commands\":[{\"id\":2,");  // damaged once more
    poll_ui_commands();
    publish_ui_state(true);
    vornsim::os::advance_ms(150);
    EXPECT_EQ(menu_->evaluate(recover), "Rakoda refused the menu's request; nothing was changed.");
    EXPECT_EQ(command_file_text(), "{\"commands\":[]}");
    poll_ui_commands();
    publish_ui_state(true);
    EXPECT_EQ(menu_->evaluate(recover), "nil");  // nothing left to wait for

    ASSERT_TRUE(menu_->send("save"));
    poll_ui_commands();
    EXPECT_EQ(state().ui_bridge.last_command_id, 3u);
    const std::vector<StanceAction> actions = stance_actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].command_id, 30u);  // save; the dropped rear_height_up never ran
}

TEST_F(UiScriptProtocol, ACommandThatCouldNotBeWrittenNeverRunsLater) {
    menu_->fail_writes(true);
    EXPECT_EQ(menu_->evaluate("select(2, Rakoda.send(Rakoda.read_state(), 'front_height_up'))"),
              "Could not write Rakoda's command file; nothing was sent.");
    menu_->fail_writes(false);
    ASSERT_TRUE(menu_->send("save"));
    poll_ui_commands();
    const std::vector<StanceAction> actions = stance_actions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].command_id, 30u);
}

}  // namespace
}  // namespace rakoda
