/*
 * Runs the plugin inside the test process. start() makes a new host and hands its table to the
 * plugin's init, ticks() drives it, and stop() shuts the plugin down. Assigning host_ destroys the
 * previous host, so a test that restarts must call stop() before start().
 */
#pragma once
// The plugin started in-process against the stand-in host, shut down again after each test.

#include <gtest/gtest.h>

#include <memory>

#include "host/entry_points.h"
#include "host/plugin_state.h"
#include "support/host_table.h"
#include "sim/host/stand_in_host.h"

namespace rakoda::test {

class PluginFixture : public ::testing::Test {
  protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }

    void start(vornsim::HostConfig config = {}) {
        host_ = std::make_unique<vornsim::StandInHost>(config);
        PluginInfo info{};
        ASSERT_EQ(vorn_plugin_init(plugin_api(*host_), &info), 0);
    }
    void stop() {
        // host_ is null if start() never ran. Shutdown leaves it set, so the host object outlives
        // the plugin's use of it.
        if (host_) vorn_plugin_shutdown(plugin_api(*host_));
    }
    void ticks(int count, double dt) {
        for (int i = 0; i < count; ++i) host_->tick(dt);
    }

    vornsim::StandInHost& host() { return *host_; }
    PluginState& state() { return plugin_state(); }

  private:
    std::unique_ptr<vornsim::StandInHost> host_;
};

}  // namespace rakoda::test
