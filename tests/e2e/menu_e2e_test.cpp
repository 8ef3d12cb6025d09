// The shipped menu end to end: the built plugin library loaded by the stand-in host, the
// simulated game with its window and input, and the installed script run by the stand-in Luau
// runtime every host frame; the player's keys and mouse go through the stand-in desktop.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "sim/game/sim_game.h"
#include "sim/host/game_folder.h"
#include "sim/host/host_frame.h"
#include "sim/host/menu_script_host.h"
#include "sim/host/plugin_library.h"
#include "sim/host/stand_in_host.h"
#include "sim/os/clock.h"
#include "sim/os/desktop.h"

namespace {

namespace fs = std::filesystem;

constexpr int kF6 = 0x75;
constexpr int kLeftButton = 1;
constexpr std::uint32_t kLeftButtonDown = 0x201;
constexpr std::uint32_t kLeftButtonUp = 0x202;

class MenuEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = vornsim::make_temp_directory("rakoda-e2e-menu");
        folder_ = std::make_unique<vornsim::GameFolder>(temp_, RAKODA_PLUGIN_FILE, RAKODA_DATA_DIR);
        plugin_ = std::make_unique<vornsim::PluginLibrary>(folder_->plugin_file());
        game_ = std::make_unique<vornsim::SimGame>(host_);
        vornsim::abi::PluginInfo info{};
        ASSERT_EQ(plugin_->init(host_.api(), &info), 0);
        menu_ = std::make_unique<vornsim::MenuScriptHost>(
            folder_->scripts(), [](int key) { return vornsim::os::key_down(key); });
        ASSERT_TRUE(menu_->load());
    }
    void TearDown() override {
        menu_.reset();
        plugin_->shutdown(host_.api());
        game_.reset();
        plugin_.reset();
        fs::remove_all(temp_);
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            vornsim::os::advance_ms(17);
            vornsim::run_host_frame(host_, *game_, *menu_, 0.017);
        }
    }
    void tap(int key) {
        vornsim::os::press_key(key);
        frames(4);
        vornsim::os::release_key(key);
        frames(2);
    }
    vornsim::MenuPoint button(const std::string& label) {
        const std::optional<vornsim::MenuPoint> at = menu_->last_frame().button_center(label);
        EXPECT_TRUE(at) << "the menu shows no " << label;
        return at.value_or(vornsim::MenuPoint{-100, -100});
    }
    void press_at(vornsim::MenuPoint at) {
        const vornsim::ClientArea area = vornsim::game_client_area(*game_);
        vornsim::os::move_cursor(area.left + at.x, area.top + at.y);
        frames(1);
        vornsim::os::press_button(kLeftButton);
        frames(3);
    }
    void release() {
        vornsim::os::release_button(kLeftButton);
        frames(3);
    }
    void click(const std::string& label) {
        press_at(button(label));
        release();
    }
    vornsim::VehicleRef enter(const char* plate) {
        const vornsim::VehicleRef car = game_->create_vehicle({0x2b5f, plate, 4});
        game_->enter_vehicle(car);
        frames(40);  // a heavy tick takes the car
        return car;
    }
    float front_height(vornsim::VehicleRef car) {
        return game_->report(car).wheels.at(0).height_offset_m;
    }
    bool shows(const std::string& text) { return menu_->last_frame().shows(text); }
    std::size_t game_saw(std::uint32_t message) {
        const vornsim::GameSaw saw = game_->input().saw();
        const auto it = saw.messages.find(message);
        return it == saw.messages.end() ? 0 : it->second;
    }

    vornsim::StandInHost host_;
    fs::path temp_;
    std::unique_ptr<vornsim::GameFolder> folder_;
    std::unique_ptr<vornsim::PluginLibrary> plugin_;
    std::unique_ptr<vornsim::SimGame> game_;
    std::unique_ptr<vornsim::MenuScriptHost> menu_;
};

TEST_F(MenuEndToEnd, ClicksChangeTheCarAndNeverReachTheGame) {
    const vornsim::VehicleRef car = enter("RKD 01");
    game_->input().clear_saw();
    tap(kF6);
    EXPECT_TRUE(shows("Vehicle: model 0x2b5f, plate RKD 01"));
    EXPECT_FALSE(shows("Input guard incomplete"));
    EXPECT_EQ(menu_->state_field("input_held"), "true");

    press_at(button("Front height +"));
    // While the button is down the game's own reads see it up.
    EXPECT_FALSE(game_->input().saw().async_down[kLeftButton]);
    release();
    frames(40);
    EXPECT_NEAR(front_height(car), 0.005f, 1e-4f);
    EXPECT_TRUE(shows("+5 mm"));
    EXPECT_EQ(menu_->state_field("front_height_mm"), "5");

    const vornsim::GameSaw saw = game_->input().saw();
    EXPECT_EQ(game_saw(kLeftButtonDown), 0u);
    EXPECT_EQ(game_saw(kLeftButtonUp), 0u);
    EXPECT_EQ(saw.raw_mouse_buttons, 0u);
    for (const auto& [message, key] : saw.key_messages) EXPECT_NE(key, static_cast<unsigned>(kF6));
    EXPECT_TRUE(menu_->errors().empty());
}

TEST_F(MenuEndToEnd, AVehicleChangeWhileOpenShowsTheNewCarAndStopsAHeldPlus) {
    const vornsim::VehicleRef first = enter("FIRST");
    tap(kF6);
    ASSERT_TRUE(shows("plate FIRST"));
    // The press steps the first car, whose menu it was aimed at; the player is in the second
    // before it would repeat, and its repeats never reach either car.
    press_at(button("Front height +"));
    const vornsim::VehicleRef second = game_->create_vehicle({0x2b5f, "SECOND", 4});
    game_->enter_vehicle(second);
    frames(60);
    release();
    frames(40);
    EXPECT_TRUE(shows("plate SECOND"));
    EXPECT_NEAR(front_height(first), 0.005f, 1e-4f);
    EXPECT_NEAR(front_height(second), 0.0f, 1e-4f);

    click("Front height +");
    frames(40);
    EXPECT_NEAR(front_height(second), 0.005f, 1e-4f);
    EXPECT_NEAR(front_height(first), 0.005f, 1e-4f);
    EXPECT_TRUE(menu_->errors().empty());
}

TEST_F(MenuEndToEnd, ClosingLetsTheGameSeeInputOnceTheClosingKeysAreUp) {
    enter("RKD 01");
    tap(kF6);
    ASSERT_EQ(menu_->state_field("input_held"), "true");
    click("Close");
    EXPECT_EQ(menu_->state_field("input_held"), "false");
    EXPECT_TRUE(menu_->last_frame().ops.empty());
    game_->input().clear_saw();
    press_at({400, 400});
    release();
    EXPECT_EQ(game_saw(kLeftButtonDown), 1u);
    EXPECT_EQ(game_saw(kLeftButtonUp), 1u);

    // Closed with F6 while the button is still down: the game sees the button up until it is
    // let go, and the next press again.
    tap(kF6);
    ASSERT_EQ(menu_->state_field("input_held"), "true");
    press_at({400, 400});
    tap(kF6);
    EXPECT_EQ(menu_->state_field("input_held"), "false");
    EXPECT_FALSE(game_->input().saw().async_down[kLeftButton]);
    release();
    press_at({400, 400});
    EXPECT_TRUE(game_->input().saw().async_down[kLeftButton]);
    release();
}

}  // namespace
