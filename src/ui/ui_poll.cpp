/*
 * Carries new menu commands from the command file to the code that acts on them. poll_ui_commands
 * guards one pass: handle_commands fetches the commands, route_command picks a destination by
 * name, and the state block is published once after the batch. Menu and key binding commands run
 * at once, while the other known ones are queued with the generation they carry. Problems end up
 * in status_text, which the next publication shows.
 */
#include "ui/ui_poll.h"

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin_state.h"
#include "input/menu_input_block.h"
#include "loftra/loftra_commands.h"
#include "platform/clock.h"
#include "stance/stance_command_ids.h"
#include "ui/ui_command_store.h"
#include "ui/ui_publish.h"

namespace rakoda {
namespace {

constexpr const char* kUnknownCommandStatus = "Unknown UI command ignored.";
constexpr const char* kStanceQueueFullStatus = "Too many pending changes; try again.";
constexpr const char* kLoftraQueueFullStatus = "Too many Loftra actions pending.";
constexpr const char* kUnknownLoftraStatus = "Unknown Loftra action.";
constexpr const char* kUnreadableStatus = "Could not read UI requests; retrying.";
constexpr const char* kRefusedLog = "Rakoda UI request refused: ";
constexpr const char* kUnknownFailure = "Unknown command failure";

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr clamps its count, so a text shorter than the prefix compares unequal instead of being
    // read past its end.
    return text.substr(0, prefix.size()) == prefix;
}

// Key binding commands change what the next key press does, so they cannot wait for a tick.
void run_binding_command(PluginState& state, const std::string& name) {
    // An exception let out here would end the batch before this id is marked consumed. The file
    // text is already remembered as parsed, so the remaining commands would wait until the file
    // changes.
    try {
        if (!run_loftra_command(name)) state.status_text = kUnknownLoftraStatus;
    } catch (const std::exception& error) {
        state.status_text = error.what();
    } catch (...) {
        state.status_text = kUnknownFailure;
    }
}

void queue_loftra_action(PluginState& state, const UiCommand& command) {
    if (state.loftra_actions.size() >= kMaxPendingLoftraActions) {
        state.status_text = kLoftraQueueFullStatus;
        return;
    }
    state.loftra_actions.push_back(LoftraAction{command.command, command.generation});
}

void queue_stance_action(PluginState& state, std::uint64_t id, std::uint64_t generation) {
    // The size test and the push share one hold of the mutex, so no other holder can take the last
    // place between them.
    std::lock_guard lock(state.action_mutex);
    if (state.stance_actions.size() >= kMaxPendingStanceActions) {
        state.status_text = kStanceQueueFullStatus;
        return;
    }
    state.stance_actions.push_back(StanceAction{id, generation});
}

void route_command(PluginState& state, const UiCommand& command) {
    const std::string& name = command.command;
    if (name == "ui_open") {
        begin_menu_input_block(platform::tick_count_ms());
    } else if (name == "ui_close") {
        end_menu_input_block();
        state.capture_slot = -1;
    } else if (starts_with(name, "air_bind_") || starts_with(name, "air_unbind_")) {
        run_binding_command(state, name);
    } else if (starts_with(name, "air_")) {
        // The longer binding prefixes must be tested first, or a name such as air_bind_1 would be
        // queued here.
        queue_loftra_action(state, command);
    } else if (const std::optional<std::uint64_t> id = stance_command_id(name)) {
        queue_stance_action(state, *id, command.generation);
    } else {
        state.status_text = kUnknownCommandStatus;
    }
}

void handle_commands(PluginState& state) {
    const std::vector<UiCommand> commands = read_ui_commands();
    // Reached only when the read did not raise, so a run of failing polls logs one warning and a
    // later run logs again.
    state.ui_error_logged = false;
    UiBridgeState& ui = state.ui_bridge;
    for (const UiCommand& command : commands) {
        route_command(state, command);
        // A refused command is consumed too: it is never retried.
        if (command.id > ui.last_command_id) ui.last_command_id = command.id;
    }
    // Published after the loop, so the menu sees the final command id and status together.
    if (!commands.empty()) publish_ui_state(true);
}

}  // namespace

void poll_ui_commands() {
    PluginState& state = plugin_state();
    try {
        handle_commands(state);
    } catch (const std::exception& error) {
        if (!state.ui_error_logged) {
            log_message(kLogWarning, std::string(kRefusedLog) + error.what());
            state.ui_error_logged = true;
        }
        state.status_text = kUnreadableStatus;
    }
}

}  // namespace rakoda
