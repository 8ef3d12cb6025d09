// The built plugin resizes the player's wheels on the menu's wheel commands, through the
// command file: the car's own cylinders follow, another car of the model keeps its wheels, and
// the counters move in the status line and the state block.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "sim/game/sim_game.h"
#include "sim/host/game_folder.h"
#include "sim/host/menu_script_host.h"
#include "sim/host/plugin_library.h"
#include "sim/host/stand_in_host.h"

namespace {

constexpr float kBindRadius = 0.33f;
constexpr float kBindWidth = 0.245f;

// The value of `key` in the last status line logged.
std::string status_field(const vornsim::StandInHost& host, const std::string& key) {
    for (auto it = host.log().rbegin(); it != host.log().rend(); ++it) {
        if (it->text.rfind("Rakoda model=", 0) != 0) continue;
        const std::size_t at = it->text.find(" " + key + "=");
        if (at == std::string::npos) return "";
        const std::size_t from = at + key.size() + 2;
        return it->text.substr(from, it->text.find(' ', from) - from);
    }
    return "";
}

TEST(WheelSizeCommands, ResizeTheCarsOwnWheelsAndNoOtherCarOfTheModel) {
    const std::filesystem::path temp = vornsim::make_temp_directory("rakoda-e2e-wheels");
    {
        vornsim::GameFolder folder(temp, RAKODA_PLUGIN_FILE, RAKODA_DATA_DIR);
        vornsim::PluginLibrary plugin(folder.plugin_file());
        vornsim::StandInHost host;
        vornsim::SimGame game(host);
        vornsim::abi::PluginInfo info{};
        ASSERT_EQ(plugin.init(host.api(), &info), 0);
        vornsim::MenuScriptHost menu(folder.scripts(), nullptr);
        ASSERT_TRUE(menu.load());

        const vornsim::VehicleRef car = game.create_vehicle();
        const vornsim::VehicleRef twin = game.create_vehicle();  // same model, another plate
        game.enter_vehicle(car);
        host.tick(0.5);

        const auto send = [&](const char* command, int times) {
            for (int i = 0; i < times; ++i) {
                ASSERT_TRUE(menu.send(command));
                host.tick(0.02);
                host.tick(0.02);
            }
        };
        send("front_diameter_up", 10);
        send("rear_wheel_width_up", 25);
        send("status", 1);

        const vornsim::WheelSizesReport own = game.wheel_sizes(car);
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const bool front = i < 2;
            EXPECT_FLOAT_EQ(own.wheels[i].radius_m, front ? kBindRadius * 1.1f : kBindRadius);
            EXPECT_FLOAT_EQ(own.wheels[i].width_m, front ? kBindWidth : kBindWidth * 1.25f);
            EXPECT_FLOAT_EQ(own.wheels[i].cylinder_radius_m, own.wheels[i].radius_m);
            EXPECT_FLOAT_EQ(own.wheels[i].contact_radius_m, own.wheels[i].radius_m);
            EXPECT_TRUE(own.wheels[i].cylinder_owned);
        }
        for (const vornsim::WheelSizeReport& w : game.wheel_sizes(twin).wheels) {
            EXPECT_EQ(w.radius_m, kBindRadius);
            EXPECT_EQ(w.width_m, kBindWidth);
            EXPECT_FLOAT_EQ(w.cylinder_radius_m, kBindRadius);
            EXPECT_FALSE(w.cylinder_owned);
        }

        // 35 resizes of two wheels each; the front cylinders were cloned once, the rear ones too.
        EXPECT_EQ(status_field(host, "front_diameter_percent"), "110");
        EXPECT_EQ(status_field(host, "rear_wheel_width_percent"), "125");
        EXPECT_EQ(status_field(host, "dimension_writes"), "70");
        EXPECT_EQ(status_field(host, "collision_updates"), "70");
        EXPECT_EQ(status_field(host, "native_mesh_refreshes"), "35");
        EXPECT_EQ(status_field(host, "mesh_controllers"), "70");
        EXPECT_EQ(status_field(host, "dimension_invalid"), "0");
        EXPECT_EQ(game.routine_calls(vornsim::game_rva::kCloneCompositePart), 4u);
        // What the menu reads from the state block.
        EXPECT_EQ(menu.state_field("dimension_checks"), status_field(host, "dimension_checks"));
        EXPECT_GE(std::stoi(menu.state_field("dimension_checks")), 35);
        EXPECT_EQ(menu.state_field("dimension_writes"), "70");
        EXPECT_EQ(menu.state_field("native_mesh_refreshes"), "35");
        EXPECT_EQ(menu.state_field("dimension_invalid"), "0");
        EXPECT_EQ(menu.state_field("front_wheel_diameter_percent"), "110");

        // The Mod Shop resizes a wheel behind the plugin's back: the next change is refused by
        // the backend, the car is bound afresh, and its percents now scale the Mod Shop's wheel.
        game.resize_wheel(car, 0, {0.40f, 0.25f, 0.25f, 0.0f});
        send("front_diameter_up", 1);
        EXPECT_EQ(host.count(2, "Rakoda geometry recovered for plate RAK 042"), 1u);
        const vornsim::WheelSizesReport after = game.wheel_sizes(car);
        EXPECT_FLOAT_EQ(after.wheels[0].radius_m, 0.40f * 1.11f);
        EXPECT_FLOAT_EQ(after.wheels[1].radius_m, kBindRadius * 1.11f);
        EXPECT_FLOAT_EQ(after.wheels[0].cylinder_radius_m, 0.40f * 1.11f);
        for (const vornsim::WheelSizeReport& w : game.wheel_sizes(twin).wheels)
            EXPECT_FLOAT_EQ(w.cylinder_radius_m, kBindRadius);
        plugin.shutdown(host.api());
    }
    std::filesystem::remove_all(temp);
}

}  // namespace
