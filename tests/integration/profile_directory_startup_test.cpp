// Start-up resolves the profile directory beside the plugin but leaves creating it to the
// first save; shutdown releases it.

#include <gtest/gtest.h>

#include <filesystem>

#include "host/entry_points.h"
#include "host/plugin_state.h"
#include "sim/host/stand_in_host.h"
#include "store/profile_directory.h"
#include "support/host_table.h"

namespace rakoda {
namespace {

TEST(ProfileDirectoryStartup, ResolvedAtInitNotCreatedAndReleasedAtShutdown) {
    vornsim::StandInHost host;
    PluginInfo info{};
    ASSERT_EQ(vorn_plugin_init(test::plugin_api(host), &info), 0);
    PluginState& state = plugin_state();
    ASSERT_TRUE(state.profile_directory.has_value());
    EXPECT_EQ(*state.profile_directory,
              resolve_profile_directory(state.plugin_directory / "profiles"));
    EXPECT_TRUE(state.profile_directory->is_absolute());
    EXPECT_FALSE(std::filesystem::exists(*state.profile_directory));

    vorn_plugin_shutdown(test::plugin_api(host));
    EXPECT_FALSE(state.profile_directory.has_value());
}

}  // namespace
}  // namespace rakoda
