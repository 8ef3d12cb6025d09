#pragma once
// The plugin started in-process in the simulated game, with its data in a fresh folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "host/entry_points.h"
#include "host/plugin_state.h"
#include "sim/game/sim_game.h"
#include "sim/host/game_folder.h"
#include "sim/host/stand_in_host.h"
#include "store/profile_directory.h"
#include "support/host_table.h"

namespace rakoda::test {

class WorldFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = vornsim::make_temp_directory("rakoda-world");
        host_ = std::make_unique<vornsim::StandInHost>();
        game_ = std::make_unique<vornsim::SimGame>(*host_, game_options());
        PluginInfo info{};
        ASSERT_EQ(vorn_plugin_init(plugin_api(*host_), &info), 0);
        // Keep this test's files apart from every other test's.
        state().plugin_directory = temp_ / "rakoda";
        state().profile_directory = resolve_profile_directory(temp_ / "rakoda" / "profiles");
        state().loftra_directory = temp_ / "rakoda" / "airlift";
    }
    void TearDown() override {
        vorn_plugin_shutdown(plugin_api(*host_));
        game_.reset();
        std::filesystem::remove_all(temp_);
    }

    // The game a test plays in; the default unless a test fixture says otherwise.
    virtual vornsim::SimGame::Options game_options() const { return {}; }

    // One tick long enough to be a heavy one.
    void heavy_tick() { host_->tick(0.5); }

    // Queues a stance command as the menu would, for the selection it last saw.
    void queue(std::uint64_t id) { queue(id, state().generation()); }
    void queue(std::uint64_t id, std::uint64_t generation) {
        std::lock_guard lock(state().action_mutex);
        state().stance_actions.push_back({id, generation});
    }
    // Runs commands one heavy tick each.
    void command(std::uint64_t id, int times = 1) {
        for (int i = 0; i < times; ++i) {
            queue(id);
            host_->tick(0.01);
        }
    }

    VehicleRef enter(const vornsim::VehicleDesign& design = {}) {
        const VehicleRef car = game_->create_vehicle(design);
        game_->enter_vehicle(car);
        heavy_tick();
        return car;
    }

    std::filesystem::path profiles() const { return temp_ / "rakoda" / "profiles"; }
    std::filesystem::path airlift() const { return temp_ / "rakoda" / "airlift"; }

    vornsim::StandInHost& host() { return *host_; }
    vornsim::SimGame& game() { return *game_; }
    PluginState& state() { return plugin_state(); }

    std::filesystem::path temp_;

  private:
    std::unique_ptr<vornsim::StandInHost> host_;
    std::unique_ptr<vornsim::SimGame> game_;
};

}  // namespace rakoda::test
