// Reading the command file and routing its new commands, with the plugin started in-process.

#include "ui/ui_poll.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "host/tick.h"
#include "input/menu_input_block.h"
#include "sim/os/clock.h"
#include "support/allocation_counter.h"
#include "support/ui_fixture.h"
#include "support/world_fixture.h"
#include "ui/ui_command_store.h"

namespace rakoda {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRefusedLog = "Rakoda UI request refused: ";
constexpr const char* kRetrying = "Could not read UI requests; retrying.";

class UiPoll : public test::UiFixture {
  protected:
    std::size_t stance_pending() {
        // The queue is read under its mutex, so the tests that fill or clear it close their own
        // lock scope before calling this.
        std::lock_guard lock(state().action_mutex);
        return state().stance_actions.size();
    }
    std::size_t refusals_logged() {
        std::size_t count = 0;
        // `rfind` with position 0 can only match at the start, so this counts lines with the
        // prefix, whatever reason follows.
        for (const vornsim::LogLine& line : host().log())
            if (line.text.rfind(kRefusedLog, 0) == 0) ++count;
        return count;
    }
};

// Gives the message of a refused read, or "read" when nothing was thrown, so a missing refusal
// shows up as a text mismatch. Exceptions not derived from `runtime_error` pass through and fail
// the test.
std::string read_refusal() {
    try {
        read_ui_commands();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "read";
}

TEST_F(UiPoll, KeepsOnlyNewCommandsOfThisSession) {
    // With 6 as the last id, 5 and 6 are old and 7 is new. 8 and 9 are newer still but name other
    // sessions; 9 differs only in capital letters, so sessions are compared case-sensitively.
    state().ui_bridge.last_command_id = 6;
    state().ui_bridge.ui_session = "00c0ffee12345678";
    const std::string other = "0123456789abcdef";
    const std::string upper = "00C0FFEE12345678";
    write_store({command(5, "status"), command(6, "status"), command(7, "save"),
                 test::ui_command_json(8, "load", 0, other),
                 test::ui_command_json(9, "load", 0, upper)});
    const std::vector<UiCommand> commands = read_ui_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, 7u);
    EXPECT_EQ(commands[0].command, "save");
}

TEST_F(UiPoll, ParsesUnchangedContentOnce) {
    write_store({command(1, "status")});
    EXPECT_EQ(read_ui_commands().size(), 1u);
    // Nothing was consumed, so a second parse would hand the command out again.
    EXPECT_TRUE(read_ui_commands().empty());
    // Any change to the text causes a new parse. Both commands come back because reading alone
    // does not advance the last id.
    write_store({command(1, "status"), command(2, "save")});
    EXPECT_EQ(read_ui_commands().size(), 2u);
}

TEST_F(UiPoll, PollingAnUnchangedFileAllocatesNothing) {
    std::vector<std::string> commands;
    // Enough commands that the file's text cannot fit a string's inline buffer, so reading it into
    // a new string each time would be counted.
    for (std::uint32_t id = 1; id <= 32; ++id) commands.push_back(command(id, "status"));
    write_store(commands);
    // The first poll parses and queues and may allocate; the count starts only after it.
    poll_ui_commands();
    const std::size_t before = test::allocation_count();
    for (int i = 0; i < 10; ++i) poll_ui_commands();
    EXPECT_EQ(test::allocation_count(), before);
}

TEST_F(UiPoll, ReadsUpTo16KiBAndRefusesWhatIsNotAPlainSmallFile) {
    std::string padded = test::ui_store_json({command(1, "status")});
    // Spaces after the JSON value are allowed, so the file is exactly at the limit and still
    // valid. One more byte below must be refused for size alone.
    padded.resize(kMaxUiStoreBytes, ' ');
    test::write_file(command_file(), padded);
    EXPECT_EQ(read_ui_commands().size(), 1u);

    padded.push_back(' ');
    test::write_file(command_file(), padded);
    EXPECT_EQ(read_refusal(), "UI command store too large");

    fs::remove(command_file());
    EXPECT_TRUE(read_ui_commands().empty());  // no file yet: nothing to do

    // The link leads to a valid store, so the refusal can only come from the path being a link.
    const fs::path target = scripts() / "elsewhere.json";
    test::write_file(target, test::ui_store_json({command(2, "status")}));
    fs::create_symlink(target, command_file());
    EXPECT_EQ(read_refusal(), "UI store is not an ordinary file");
    // Removes the link itself, not the file it points to, and frees the name for a directory.
    fs::remove(command_file());
    fs::create_directory(command_file());
    EXPECT_EQ(read_refusal(), "UI store is not an ordinary file");
}

TEST_F(UiPoll, ReportsARefusedFileOnceUntilAValidOneArrives) {
    test::write_file(command_file(), "{\"commands\":[");
    poll_ui_commands();
    // The same refused file again: the count below stays at one.
    poll_ui_commands();
    EXPECT_EQ(host().count(3, std::string(kRefusedLog) + "Invalid UI command JSON"), 1u);
    EXPECT_EQ(state().status_text, kRetrying);

    write_store({command(1, "status")});
    poll_ui_commands();
    // A valid file clears the flag, which is why the next refused file is logged again and the
    // total becomes two.
    EXPECT_FALSE(state().ui_error_logged);
    EXPECT_EQ(stance_pending(), 1u);
    test::write_file(command_file(), "{} junk");
    poll_ui_commands();
    EXPECT_EQ(refusals_logged(), 2u);
    EXPECT_EQ(host().count(3, std::string(kRefusedLog) + "Trailing UI command bytes"), 1u);
}

TEST_F(UiPoll, RoutesEachNameAndConsumesRefusedOnes) {
    struct Case {
        const char* name;
        std::size_t stance;
        std::size_t loftra;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"front_height_up", 1, 0, "Ready. F6 opens Rakoda."},
        {"status", 1, 0, "Ready. F6 opens Rakoda."},
        {"air_", 0, 1, "Ready. F6 opens Rakoda."},
        {"air_apply_2", 0, 1, "Ready. F6 opens Rakoda."},
        {"air", 0, 0, "Unknown UI command ignored."},
        {"Front_Height_Up", 0, 0, "Unknown UI command ignored."},
        {"front_height_upp", 0, 0, "Unknown UI command ignored."},
        {"", 0, 0, "Unknown UI command ignored."},
        // Binding words run at once; one without a slot digit is no key-capture word and, like
        // every other air word, needs a vehicle.
        {"air_bind_1", 0, 0, "Press a preset key (Ctrl/Shift/Alt allowed); Esc cancels."},
        {"air_unbind_", 0, 0, "Enter a supported vehicle first"},
    };
    std::uint32_t id = 0;
    for (const Case& c : cases) {
        // Reset for each case, so a message left by the previous one cannot satisfy the check.
        state().status_text = "Ready. F6 opens Rakoda.";
        {
            std::lock_guard lock(state().action_mutex);
            state().stance_actions.clear();
        }
        state().loftra_actions.clear();
        // The id must grow from case to case, because commands not above the last consumed id are
        // skipped.
        write_store({command(++id, c.name)});
        poll_ui_commands();
        EXPECT_EQ(stance_pending(), c.stance) << c.name;
        EXPECT_EQ(state().loftra_actions.size(), c.loftra) << c.name;
        EXPECT_EQ(state().status_text, c.status) << c.name;
        EXPECT_EQ(state().ui_bridge.last_command_id, id) << c.name;
        // Published at once, refused or not.
        EXPECT_EQ(state().ui_bridge.block.last_command_id, id) << c.name;
    }
}

TEST_F(UiPoll, StopsQueueingAtTheLimitsAndKeepsWhatIsQueued) {
    {
        std::lock_guard lock(state().action_mutex);
        // Filled to one below the limit: the first command takes the last place and the second
        // finds the queue full.
        for (std::size_t i = 0; i < kMaxPendingStanceActions - 1; ++i)
            state().stance_actions.push_back({35, state().generation()});
    }
    for (std::size_t i = 0; i < kMaxPendingLoftraActions; ++i)
        state().loftra_actions.push_back({"air_auto", state().generation()});
    write_store({command(1, "front_height_up"), command(2, "rear_height_down")});
    poll_ui_commands();
    EXPECT_EQ(stance_pending(), kMaxPendingStanceActions);
    // The newest entry is still `front_height_up`, command 0, so the second command was dropped
    // and did not push out a queued one.
    EXPECT_EQ(state().stance_actions.back().command_id, 0u);
    EXPECT_EQ(state().status_text, "Too many pending changes; try again.");
    EXPECT_EQ(state().ui_bridge.last_command_id, 2u);  // not retried

    write_store(
        {command(1, "front_height_up"), command(2, "rear_height_down"), command(3, "air_faster")});
    // Commands 1 and 2 are in the file again but already consumed, so only the third is routed,
    // and it meets the separate limit of the Loftra queue.
    poll_ui_commands();
    EXPECT_EQ(state().loftra_actions.size(), kMaxPendingLoftraActions);
    EXPECT_EQ(state().status_text, "Too many Loftra actions pending.");
}

TEST_F(UiPoll, QueuedActionsCarryTheGenerationTheMenuRead) {
    write_store({command(1, "front_height_up")});
    poll_ui_commands();
    // Raises the generation between queueing and running, so the action no longer matches the
    // current selection.
    state().bump_generation();  // the player switched vehicles before the action ran
    ASSERT_EQ(stance_pending(), 1u);
    EXPECT_EQ(run_stance_action(state().stance_actions.front()), ActionOutcome::stale);
}

TEST_F(UiPoll, OpenHoldsInputFor1250MsAndCloseReleasesIt) {
    // With the clock fixed at 50,000 ms the hold ends at 50,000 + 1,250 = 51,250: the last blocked
    // millisecond is 51,249.
    vornsim::os::set_tick_count_ms(50'000);
    // A key capture is left waiting so that closing the menu can be seen to cancel it, back to -1.
    state().capture_slot = 1;
    write_store({command(1, "ui_open")});
    poll_ui_commands();
    EXPECT_TRUE(is_menu_input_blocked(51'249));
    EXPECT_FALSE(is_menu_input_blocked(51'250));

    write_store({command(1, "ui_open"), command(2, "ui_close")});
    poll_ui_commands();
    // 50,001 lies well inside the hold, so input is free here only because closing ended it early.
    EXPECT_FALSE(is_menu_input_blocked(50'001));
    EXPECT_EQ(state().capture_slot, -1);
    EXPECT_EQ(menu_input_state().release_keys.load(), kAllReleaseKeys);
    EXPECT_EQ(menu_input_state().pad_release_buttons[3].load(), kPadReleaseButtons);

    write_store({command(1, "ui_open"), command(2, "ui_close"), command(3, "ui_open")});
    poll_ui_commands();
    // Opening again must drop the key releases that closing asked for.
    EXPECT_EQ(menu_input_state().release_keys.load(), 0u);
}

// The menu's command reaching the simulated game through the tick.
class UiDispatch : public test::WorldFixture {
  protected:
    void SetUp() override {
        // The base runs first, so that the values below replace whatever it put in the bridge
        // state.
        WorldFixture::SetUp();
        UiBridgeState& ui = state().ui_bridge;
        ui.ui_session = "00c0ffee12345678";
        ui.command_file_path = temp_ / "rakoda.json";
        // Empty text and id 0 make the first store sent count as changed content with a new
        // command.
        ui.last_store_text.clear();
        ui.last_command_id = 0;
    }
    void send(std::uint32_t id, std::string_view name, std::uint64_t generation) {
        test::write_file(state().ui_bridge.command_file_path,
                         test::ui_store_json({test::ui_command_json(
                             id, name, generation, state().ui_bridge.ui_session)}));
    }
};

TEST_F(UiDispatch, TheTickDropsACommandIssuedForThePreviousVehicle) {
    enter({0xa1, "CAR A", 4});
    // The generation the menu saw with the first car. Leaving and entering another raises it, so a
    // command carrying this value is out of date.
    const std::uint64_t seen_by_menu = state().generation();
    game().leave_vehicle();
    heavy_tick();
    enter({0xb2, "CAR B", 4});
    ASSERT_NE(state().generation(), seen_by_menu);

    send(1, "front_height_up", seen_by_menu);
    host().tick(0.02);  // polls, queues and runs the action in one tick
    // The dropped command still counts as consumed, so it is not tried again on the new car.
    EXPECT_EQ(state().ui_bridge.last_command_id, 1u);
    EXPECT_EQ(state().status_text, "Vehicle changed; previous action ignored.");
    EXPECT_EQ(state().settings.front_height_mm, 0);

    // The same command with the current generation goes through, and one step up is 5 mm.
    send(2, "front_height_up", state().generation());
    host().tick(0.02);
    EXPECT_EQ(state().settings.front_height_mm, 5);
}

}  // namespace
}  // namespace rakoda
