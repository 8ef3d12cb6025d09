/*
 * Does the plugin's work for each host tick: it adds up clamped time, polls the menu and the
 * preset keys, and then takes a light or a heavy path. The heavy path runs once half a second has
 * accumulated, or at once when actions wait, and settles which vehicle is tracked before it runs
 * them. An action carries a selection generation and is skipped as stale when that no longer
 * matches the state's. An exception that escapes the steps releases tracking and is logged rather
 * than reaching the host.
 */
#include "host/tick.h"

#include <cmath>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/plugin_state.h"
#include "input/preset_keys.h"
#include "loftra/loftra_commands.h"
#include "loftra/loftra_step.h"
#include "stance/parked_vehicle.h"
#include "stance/stance_commands.h"
#include "stance/tracking.h"
#include "ui/ui_poll.h"
#include "ui/ui_publish.h"

namespace rakoda {
namespace {

constexpr double kUiPollSeconds = 0.02;
constexpr double kHeavySeconds = 0.5;
constexpr const char* kStaleStanceStatus = "Vehicle changed; previous action ignored.";
constexpr const char* kStaleStanceLog = "Rakoda: ignored action for a previous vehicle selection";
constexpr const char* kStaleLoftraStatus = "Vehicle changed; Loftra action ignored.";
constexpr const char* kRefusedStatus =
    "Change could not be applied. Your prepared values are retained.";
constexpr const char* kRefusedLog = "Rakoda command refused; prepared values retained: ";
constexpr const char* kUnknownFailure = "Unknown command failure";

// Swaps in an empty vector under the lock and returns the old contents, so the commands later run
// without holding action_mutex.
std::vector<StanceAction> take_stance_actions(PluginState& state) {
    std::lock_guard lock(state.action_mutex);
    return std::exchange(state.stance_actions, {});
}

// A std::exception is swallowed here so that the rest of the heavy tick still runs. It is logged
// only if geometry was applied before the attempt; otherwise a vehicle that keeps refusing would
// add a line at every heavy tick.
void apply_after_tracking(PluginState& state) {
    const bool was_applied = state.geometry_applied;
    try {
        apply_tracked_geometry();
    } catch (const std::exception& error) {
        if (was_applied) log_message(kLogWarning, error.what());
    }
}

// A failed action ends the batch: the ones after it are dropped unreported.
void run_stance_batch(PluginState& state, const std::vector<StanceAction>& actions) {
    for (const StanceAction& action : actions) {
        switch (run_stance_action(action)) {
            // Staleness does not end the batch: the break leaves only the switch, and the next
            // action gets its own generation check.
            case ActionOutcome::stale:
                state.status_text = kStaleStanceStatus;
                log_message(kLogWarning, kStaleStanceLog);
                break;
            case ActionOutcome::failed:
                return;
            case ActionOutcome::done:
                break;
        }
    }
}

// Unlike in the stance batch, a failure does not stop the actions behind it; run_loftra_action has
// already put its text in the status.
void drain_loftra_actions(PluginState& state) {
    while (!state.loftra_actions.empty()) {
        // Taken off the queue before it runs, so a failing action is not tried again.
        const LoftraAction action = std::move(state.loftra_actions.front());
        state.loftra_actions.pop_front();
        if (run_loftra_action(action) == ActionOutcome::stale)
            state.status_text = kStaleLoftraStatus;
    }
}

void heavy_tick(PluginState& state, double dt, const std::vector<StanceAction>& actions) {
    // Reset first, so that a heavy tick which returns early or throws does not make the very next
    // tick heavy by time alone.
    state.heavy_accumulator = 0.0;
    // Asked before this heavy tick does any vehicle work. On a yes, the stance actions already
    // taken from the queue are dropped.
    if (game_asks_stand_down()) {
        release_tracking();
        return;
    }
    const std::optional<VehicleCapture> reported = adopt_reported_vehicle();
    maintain_parked_vehicles();
    // Without a tracked vehicle the taken stance actions are dropped as well, but the Loftra step
    // and the publishing still happen.
    if (!track_player_vehicle(reported)) {
        step_all_loftra_vehicles(dt);
        publish_ui_state(true);
        return;
    }
    apply_after_tracking(state);
    // Published on both sides of the actions: here with the vehicle just tracked, and at the end
    // with what the actions changed.
    publish_ui_state(true);
    run_stance_batch(state, actions);
    drain_loftra_actions(state);
    step_all_loftra_vehicles(dt);
    publish_ui_state(true);
}

void guarded_tick_steps(PluginState& state, double dt) {
    // Time beyond the threshold is discarded, so there is at most one poll per tick. With ticks of
    // 0.016 s the sum is 0.016, then 0.032, and every second tick polls.
    if (state.ui_poll_accumulator >= kUiPollSeconds) {
        state.ui_poll_accumulator = 0.0;
        poll_ui_commands();
    }
    // Taken after the UI poll, so a stance action queued by that poll runs in this same tick.
    const std::vector<StanceAction> actions = take_stance_actions(state);
    poll_preset_keys();
    if (state.heavy_accumulator < kHeavySeconds && actions.empty() &&
        state.loftra_actions.empty()) {
        step_all_loftra_vehicles(dt);
        publish_ui_state(true);
        return;
    }
    heavy_tick(state, dt, actions);
}

// After a tick failed, neither the release nor building the line may throw into the host.
void release_after_failure(const char* prefix, const char* text) {
    // Two separate try blocks, so that a throwing release does not cost the log line.
    try {
        release_tracking();
    } catch (...) {
    }
    try {
        log_message(kLogError, std::string(prefix) + text);
    } catch (...) {
    }
}

}  // namespace

double clamp_tick_time(double t) {
    // This test must come first: NaN fails both comparisons below and would be returned as it is.
    // The 0.5 reaches both the poll and the heavy threshold by itself.
    if (!std::isfinite(t)) return 0.5;
    if (t < 0.0) return 0.0;
    if (t > 1.0) return 1.0;
    return t;
}

// Exceptions become a failed outcome here, so one refused command does not release tracking
// through the tick's own handler. The reason goes to the log, while the status shows a fixed
// sentence.
ActionOutcome run_stance_action(const StanceAction& action) {
    PluginState& state = plugin_state();
    if (action.generation != state.generation()) return ActionOutcome::stale;
    try {
        run_stance_command(action.command_id);
        return ActionOutcome::done;
    } catch (const std::exception& error) {
        state.status_text = kRefusedStatus;
        log_message(kLogError, std::string(kRefusedLog) + error.what());
    } catch (...) {
        state.status_text = kRefusedStatus;
        log_message(kLogError, std::string(kRefusedLog) + kUnknownFailure);
    }
    return ActionOutcome::failed;
}

// Differs from the stance version in that the exception text goes straight into the status and
// nothing is logged.
ActionOutcome run_loftra_action(const LoftraAction& action) {
    PluginState& state = plugin_state();
    if (action.generation != state.generation()) return ActionOutcome::stale;
    try {
        run_loftra_command(action.command);
        return ActionOutcome::done;
    } catch (const std::exception& error) {
        state.status_text = error.what();
    } catch (...) {
        state.status_text = kUnknownFailure;
    }
    return ActionOutcome::failed;
}

void on_script_tick(std::uint64_t, double elapsed_seconds) {
    PluginState& state = plugin_state();
    const double dt = clamp_tick_time(elapsed_seconds);
    // Both sums grow before the steps run, so the current tick's time already counts towards the
    // thresholds.
    state.ui_poll_accumulator += dt;
    state.heavy_accumulator += dt;
    try {
        guarded_tick_steps(state, dt);
    } catch (const std::exception& error) {
        release_after_failure("Rakoda observation/tick refused: ", error.what());
    } catch (...) {
        release_after_failure("Rakoda observation failed", "");
    }
}

}  // namespace rakoda
