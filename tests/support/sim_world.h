#pragma once
// A simulated game with a stand-in host, wired into the plugin state for one test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/wheel_binding.h"
#include "host/plugin_state.h"
#include "support/host_table.h"
#include "sim/game/sim_game.h"
#include "sim/host/stand_in_host.h"

namespace rakoda::test {

class SimWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        game = std::make_unique<vornsim::SimGame>(host);
        plugin_state().host = plugin_api(host);
    }
    void TearDown() override { plugin_state().host = nullptr; }

    // A four-wheel vehicle, captured and bound.
    VehicleRef bind_new_vehicle(StanceBinding& binding, const vornsim::VehicleDesign& design = {});

    // Every byte of the vehicle's game objects, in a fixed order.
    std::vector<std::uint8_t> vehicle_bytes(VehicleRef ref) const;

    vornsim::StandInHost host;
    std::unique_ptr<vornsim::SimGame> game;
};

}  // namespace rakoda::test
