// Start-up and shutdown against a host whose callbacks raise: an init that fails undoes what it
// set up and nothing more, and shutdown runs every step whatever an earlier one raised.

#include "host/entry_points.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "host/natives.h"
#include "host/plugin_state.h"
#include "sim/game/native_hashes.h"
#include "sim/host/stand_in_host.h"
#include "support/host_table.h"
#include "ui/ui_state_block.h"

namespace rakoda {
namespace {

constexpr const char* kLoadedLine = "Rakoda loaded";

// Reads the flag in the plugin's own state block, the one thing here that tells whether the menu
// side sees the plugin as active.
bool block_active() {
    return (plugin_state().ui_bridge.block.state_flags & ui_state_flag::kActive) != 0;
}

// The exception comes late enough that a tick handle was already given out, so the failed init has
// to hand that same handle back. It must also turn the exception into return code 8 instead of
// letting it reach the host.
TEST(EntryPoints, AStartUpLineThatThrowsLeavesNoTickRegistered) {
    vornsim::StandInHost host;
    host.config().log_throws_on = kLoadedLine;
    PluginInfo info{};
    EXPECT_EQ(vorn_plugin_init(test::plugin_api(host), &info), 8);
    EXPECT_FALSE(host.tick_registered());
    EXPECT_EQ(host.unregistered_handle(), host.config().handle_to_give);
    EXPECT_EQ(plugin_state().host, nullptr);
    EXPECT_FALSE(block_active());

    // The plugin is inactive, not stuck: a later start with a sound host succeeds.
    vornsim::StandInHost next;
    ASSERT_EQ(vorn_plugin_init(test::plugin_api(next), &info), 0);
    EXPECT_TRUE(next.tick_registered());
    // The plugin state is shared by the whole process, so the test has to leave it inactive for
    // the next one.
    vorn_plugin_shutdown(test::plugin_api(next));
}

// The second host raises during its query. The failure must not run the undo steps on state that
// belongs to the first activation, so the stored host stays the first one and its tick stays
// registered.
TEST(EntryPoints, AFailingSecondInitLeavesTheFirstActivationRunning) {
    vornsim::StandInHost first;
    PluginInfo info{};
    ASSERT_EQ(vorn_plugin_init(test::plugin_api(first), &info), 0);

    vornsim::StandInHost second;
    second.config().query_throws = true;
    EXPECT_EQ(vorn_plugin_init(test::plugin_api(second), &info), 8);
    EXPECT_EQ(plugin_state().host, test::plugin_api(first));
    ASSERT_TRUE(first.tick_registered());
    first.tick(0.5);  // a heavy tick still reaches the game through the first host
    EXPECT_GT(first.native_calls(vornsim::native_hash::kStandDown), 0u);

    vorn_plugin_shutdown(test::plugin_api(first));
    EXPECT_FALSE(first.tick_registered());
    EXPECT_EQ(plugin_state().host, nullptr);
}

TEST(EntryPoints, ShutdownRunsEveryStepWhateverAnEarlierOneRaised) {
    // The two faults are tried alone and together, so a step that only runs when an earlier one
    // succeeded shows up.
    const struct {
        const char* what;
        const char* log_throws_on;
        bool unregister_throws;
    } cases[] = {{"unregister_tick throws", "", true},
                 {"the status line's log call throws", "Rakoda", false},
                 {"both throw", "Rakoda", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vornsim::StandInHost host;
        PluginInfo info{};
        ASSERT_EQ(vorn_plugin_init(test::plugin_api(host), &info), 0);
        PluginState& state = plugin_state();
        ASSERT_TRUE(block_active());
        {
            // Leaves one action waiting, so that the empty queue checked below proves shutdown
            // cleared it. The inner block releases the mutex before shutdown is called on this
            // same thread.
            std::lock_guard lock(state.action_mutex);
            state.stance_actions.push_back({0, state.generation()});
        }
        const std::uint64_t generation = state.generation();
        // Armed only after init has succeeded: the start-up line also begins with "Rakoda", so an
        // earlier setting would make init itself fail.
        host.config().log_throws_on = c.log_throws_on;
        host.config().unregister_throws = c.unregister_throws;

        vorn_plugin_shutdown(test::plugin_api(host));
        EXPECT_FALSE(host.tick_registered());
        // Exactly one step forward, even when both calls raise.
        EXPECT_EQ(state.generation(), generation + 1);
        EXPECT_FALSE(state.profile_directory.has_value());
        EXPECT_FALSE(block_active());
        EXPECT_EQ(state.host, nullptr);
        EXPECT_TRUE(state.stance_actions.empty());
    }
}

}  // namespace
}  // namespace rakoda
