// The shipped menu end to end: the built plugin library loaded by the stand-in host, the
// simulated game with its window and input, and the installed script run by the stand-in Luau
// runtime every host frame, before or after the plugin's tick; the player's keys and mouse go
// through the stand-in desktop.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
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
constexpr int kEnter = 0x0D;
constexpr int kEscape = 0x1B;
constexpr std::uint32_t kLeftButtonDown = 0x201;
constexpr std::uint32_t kLeftButtonUp = 0x202;

class MenuEndToEnd : public ::testing::TestWithParam<vornsim::FrameOrder> {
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
        // Shutdown comes while the game still exists, because the plugin has hooked its input. The
        // library itself is unloaded after the game is gone.
        plugin_->shutdown(host_.api());
        game_.reset();
        plugin_.reset();
        fs::remove_all(temp_);
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            vornsim::os::advance_ms(17);
            vornsim::run_host_frame(host_, *game_, *menu_, 0.017, GetParam());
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
    bool open() { return menu_->evaluate("Rakoda.menu.open") == "true"; }
    // How often the command file, as the script last wrote it, holds the command.
    std::size_t sent(const std::string& command) {
        std::ifstream in(menu_->data_folder() / "rakoda.json", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        std::size_t count = 0;
        const std::string quoted = "\"command\":\"" + command + "\"";
        for (std::size_t at = text.find(quoted); at != std::string::npos;
             at = text.find(quoted, at + 1))
            ++count;
        return count;
    }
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

TEST_P(MenuEndToEnd, ClicksChangeTheCarAndNeverReachTheGame) {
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

TEST_P(MenuEndToEnd, AVehicleChangeWhileOpenShowsTheNewCarAndStopsAHeldPlus) {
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

TEST_P(MenuEndToEnd, ClosingLetsTheGameSeeInputOnceTheClosingKeysAreUp) {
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

// A capture armed from the Loftra page with the pointer over Faster: Enter becomes the key and
// clicks nothing; Esc cancels and the menu stays open; F6 closes it and cancels the capture,
// once. Both keys are held across the capture's end, which must not act again.
TEST_P(MenuEndToEnd, EscAndEnterDuringACaptureBelongToTheCaptureAndF6ClosesOnce) {
    enter("RKD 01");
    tap(kF6);
    click("Loftra");
    const std::string duration = menu_->state_field("duration_ms");
    const auto arm = [&] {
        click("Bind preset 1");
        ASSERT_EQ(menu_->state_field("capture_slot"), "1");
        const vornsim::ClientArea area = vornsim::game_client_area(*game_);
        const vornsim::MenuPoint faster = button("Faster");
        vornsim::os::move_cursor(area.left + faster.x, area.top + faster.y);
        frames(2);
    };
    arm();
    vornsim::os::press_key(kEnter);
    frames(20);
    EXPECT_EQ(menu_->state_field("status"), "Loftra preset key saved.");
    vornsim::os::release_key(kEnter);
    frames(4);
    EXPECT_EQ(menu_->state_field("capture_slot"), "0");
    EXPECT_EQ(menu_->state_field("duration_ms"), duration);
    EXPECT_TRUE(shows("key Enter"));
    EXPECT_EQ(menu_->state_field("status"), "Loftra preset key saved.");

    arm();
    vornsim::os::press_key(kEscape);
    frames(20);
    vornsim::os::release_key(kEscape);
    frames(4);
    EXPECT_EQ(menu_->state_field("capture_slot"), "0");
    EXPECT_EQ(menu_->state_field("status"), "Binding capture cancelled.");
    EXPECT_TRUE(open());
    EXPECT_TRUE(shows("key Enter"));

    arm();
    tap(kF6);
    frames(20);
    EXPECT_FALSE(open());
    EXPECT_EQ(menu_->state_field("capture_slot"), "0");
    EXPECT_EQ(menu_->state_field("status"), "Binding capture cancelled.");
    EXPECT_EQ(sent("air_bind_cancel"), 1u);
    EXPECT_TRUE(menu_->errors().empty());
}

std::string order_name(const ::testing::TestParamInfo<vornsim::FrameOrder>& order) {
    return order.param == vornsim::FrameOrder::tick_first ? "TickFirst" : "ScriptFirst";
}

INSTANTIATE_TEST_SUITE_P(BothOrders, MenuEndToEnd,
                         ::testing::Values(vornsim::FrameOrder::tick_first,
                                           vornsim::FrameOrder::script_first),
                         order_name);

// The menu without the mouse: held buttons repeat, several steps go in one write, and the pads.

constexpr int kShift = 0x10;
constexpr int kLeft = 0x25;
constexpr int kDown = 0x28;
constexpr std::uint16_t kPadLeft = 0x0004;
constexpr std::uint16_t kPadDown = 0x0002;
constexpr std::uint16_t kPadChord = 0x00C0;  // both sticks pressed in
constexpr std::uint16_t kPadA = 0x1000;
constexpr std::uint16_t kPadB = 0x2000;

void set_pad(std::uint32_t index, std::uint16_t buttons) {
    vornsim::os::PadInput pad;
    pad.buttons = buttons;
    vornsim::os::set_pad(index, pad);
}

class MenuHands : public MenuEndToEnd {
  protected:
    int front_camber() { return std::stoi(menu_->state_field("front_camber_tenths")); }
    std::uint32_t last_command() {
        return static_cast<std::uint32_t>(std::stoul(menu_->state_field("last_command_id")));
    }
    // Ids above `after` of the commands named so in the command file now, gathered over calls.
    void gather(const char* name, std::uint32_t after, std::set<std::uint32_t>& ids) {
        std::ifstream in(menu_->data_folder() / "rakoda.json", std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        const std::regex command(std::string(R"re("id":(\d+),[^}]*"command":")re") + name + "\"");
        for (std::sregex_iterator it(text.begin(), text.end(), command), end; it != end; ++it)
            if (const auto id = static_cast<std::uint32_t>(std::stoul((*it)[1])); id > after)
                ids.insert(id);
    }
    void tap_pad(std::uint16_t buttons) {
        set_pad(0, buttons);
        frames(4);
        set_pad(0, 0);
        frames(2);
    }
};

// -3.5° of camber held for at most 2 s, the bound of 150 steps in at most 6 s, the same held on
// a key, on the button with the mouse and on the pad; at the bound the hold stops, naming it once.
TEST_P(MenuHands, AHeldMinusRepeatsFasterAndStopsAtItsBoundOnce) {
    constexpr const char* kLowest = "Front camber is at its lowest, -15.0°.";
    const char* hands[] = {"key", "mouse", "pad"};
    for (const std::string hand : hands) {
        SCOPED_TRACE(hand);
        enter(("HOLD " + hand).c_str());
        set_pad(0, 0);  // a pad comes before it is used
        tap(kF6);
        tap(kDown);
        tap(kDown);  // the focus from the front ride height to the front camber
        const std::uint32_t before = last_command();
        if (hand == "key") vornsim::os::press_key(kLeft);
        if (hand == "pad") set_pad(0, kPadLeft);
        if (hand == "mouse") press_at(button("Front camber -"));
        std::set<std::uint32_t> sent;
        double t35 = 0, t150 = 0;
        int notices = 0;
        bool told = false;
        for (int frame = 1; frame <= 7 * 60; ++frame) {
            frames(1);
            gather("front_camber_down", before, sent);
            const double t = frame * 0.017;
            const int camber = front_camber();
            if (t35 == 0 && camber <= -35) t35 = t;
            if (t150 == 0 && camber <= -150) t150 = t;
            if (shows(kLowest) && !told) ++notices;
            told = shows(kLowest);
        }
        EXPECT_GT(t35, 0.0);
        EXPECT_LE(t35, 2.0);
        EXPECT_GT(t150, 0.0);
        EXPECT_LE(t150, 6.0);
        EXPECT_EQ(front_camber(), -150);
        EXPECT_EQ(sent.size(), 150u);  // no command past the bound
        EXPECT_EQ(notices, 1);
        vornsim::os::release_key(kLeft);
        set_pad(0, 0);
        release();
        vornsim::os::move_cursor(0, 0);  // off the menu, which would take the focus there
        tap(kF6);
    }
    EXPECT_TRUE(menu_->errors().empty());
}

// Shift (or a trigger) makes a step ten: ten commands in one write of the command file, applied
// by one heavy tick, so the menu shows the value move once by ten.
TEST_P(MenuHands, TenStepsAtOnceGoInOneWriteAndOneHeavyTick) {
    enter("TEN 1");
    tap(kF6);
    tap(kDown);
    tap(kDown);
    const std::uint32_t before = last_command();
    vornsim::os::press_key(kShift);
    vornsim::os::press_key(kLeft);
    frames(1);
    std::set<std::uint32_t> sent;
    gather("front_camber_down", before, sent);  // the first frame's one write
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(*sent.rbegin() - *sent.begin(), 9u);
    std::set<int> shown{0};
    for (int i = 0; i < 20; ++i) {  // short of the repeat
        frames(1);
        shown.insert(front_camber());
    }
    vornsim::os::release_key(kLeft);
    vornsim::os::release_key(kShift);
    EXPECT_EQ(shown, (std::set<int>{0, -10}));
}

// Any connected pad drives the menu; the chord held long opens once; bits no pad has, a pad
// unplugged while it holds a step, one plugged in with A held and buttons held at the open do
// nothing they should not; during a capture one button alone binds nothing and B leaves it.
TEST_P(MenuHands, PadsDriveTheMenuAndTheirOddInputDoesNothingElse) {
    enter("PAD 1");
    set_pad(0, 0);
    set_pad(1, kPadA);  // held as it comes and as the menu opens: not a press
    frames(2);
    set_pad(0, kPadChord);  // the chord on two pads at once opens the menu once
    set_pad(1, kPadChord | kPadA);
    frames(180);
    EXPECT_EQ(menu_->state_field("input_held"), "true");
    set_pad(0, 0);
    set_pad(1, kPadA);
    frames(2);
    EXPECT_EQ(menu_->state_field("input_held"), "true");
    EXPECT_TRUE(shows("Front ride height: -200 mm to +200 mm"));  // the focus, untouched by A
    EXPECT_EQ(menu_->state_field("front_height_mm"), "0");

    set_pad(0, 0x0C00);  // bits no pad has
    frames(10);
    set_pad(0, 0);
    frames(2);
    EXPECT_TRUE(shows("Front ride height: -200 mm to +200 mm"));

    set_pad(0, kPadLeft);  // pad 0 steps the front ride height down, then is unplugged
    frames(40);
    vornsim::os::set_pad(0, vornsim::os::PadInput{false});
    frames(40);
    const std::string height = menu_->state_field("front_height_mm");
    EXPECT_LT(std::stoi(height), 0);
    frames(60);
    EXPECT_EQ(menu_->state_field("front_height_mm"), height);

    set_pad(0, kPadA);  // plugged in again with A held: a press only once let go
    frames(10);
    EXPECT_EQ(menu_->state_field("front_height_mm"), height);
    set_pad(1, 0);  // pad 1's A let go; now it moves the focus
    frames(2);
    set_pad(1, kPadDown);
    frames(4);
    set_pad(1, 0);
    frames(2);
    EXPECT_TRUE(shows("Rear ride height: -200 mm to +200 mm"));

    // on the Loftra page, along preset 1's row from Save to Bind, and A
    set_pad(0, 0);
    frames(2);
    tap_pad(0x0200);  // RB to Profile
    tap_pad(0x0200);  // RB to Loftra
    tap_pad(0x0008);
    tap_pad(0x0008);  // Save, Apply, Bind
    tap_pad(kPadA);
    frames(4);
    ASSERT_EQ(menu_->state_field("capture_slot"), "1");
    tap_pad(kPadDown);
    tap_pad(kPadA);  // neither moves nor presses, and one button alone is no chord
    EXPECT_EQ(menu_->state_field("capture_slot"), "1");
    tap_pad(kPadB);
    frames(4);
    EXPECT_EQ(menu_->state_field("capture_slot"), "0");
    EXPECT_EQ(menu_->state_field("status"), "Binding capture cancelled.");
    EXPECT_EQ(menu_->state_field("input_held"), "true");  // B left the capture, not the menu

    // closed by the chord with the D-pad held: the game sees none of them until let go
    set_pad(0, kPadChord | kPadLeft);
    frames(4);
    EXPECT_EQ(menu_->state_field("input_held"), "false");
    frames(2);
    EXPECT_EQ(game_->input().saw().pads[0].Gamepad.wButtons, 0);
    set_pad(0, kPadLeft);
    frames(2);
    EXPECT_EQ(game_->input().saw().pads[0].Gamepad.wButtons, 0);
    set_pad(0, 0);
    frames(2);
    set_pad(0, kPadLeft);
    frames(2);
    EXPECT_EQ(game_->input().saw().pads[0].Gamepad.wButtons, kPadLeft);
    EXPECT_TRUE(menu_->errors().empty());
}

// During a capture B pressed with LB held is the second button of a chord, which the plugin's
// capture takes whichever of the plugin and the script sees the press first; B pressed alone
// cancels the capture and leaves the menu open.
TEST_P(MenuHands, DuringACaptureBAfterAnotherButtonIsAChordAndBAloneCancels) {
    constexpr std::uint16_t kPadLB = 0x0100;
    enter("CHORD 1");
    set_pad(0, 0);
    frames(2);
    tap_pad(kPadChord);
    tap_pad(0x0200);
    tap_pad(0x0200);  // RB twice: the Loftra page, on preset 1's Save
    tap_pad(0x0008);
    tap_pad(0x0008);
    tap_pad(kPadA);  // Bind
    ASSERT_EQ(menu_->state_field("capture_slot"), "1");
    tap_pad(kPadB);
    EXPECT_EQ(menu_->state_field("capture_slot"), "0");
    EXPECT_EQ(menu_->state_field("status"), "Binding capture cancelled.");
    EXPECT_TRUE(open());

    tap_pad(kPadA);  // Bind again, where Cancel was
    ASSERT_EQ(menu_->state_field("capture_slot"), "1");
    set_pad(0, kPadLB);
    frames(8);
    set_pad(0, kPadLB | kPadB);
    frames(8);
    set_pad(0, 0);
    frames(4);
    EXPECT_EQ(menu_->state_field("capture_slot"), "0");
    EXPECT_EQ(menu_->state_field("status"), "Loftra preset pad chord saved.");
    EXPECT_TRUE(shows("pad LB + B"));
    EXPECT_TRUE(open());
    EXPECT_TRUE(menu_->errors().empty());
}

// One stick pressed in alone is no chord; the D-pad's up and the left stick move the focus both
// ways, and a stick at rest moves nothing.
TEST_P(MenuHands, TheLeftStickStepsAsTheDPadDoesAndOneStickInAloneOpensNothing) {
    enter("STICK 1");
    set_pad(0, 0);
    frames(2);
    for (const std::uint16_t one_stick : {std::uint16_t{0x0040}, std::uint16_t{0x0080}}) {
        tap_pad(one_stick);
        EXPECT_EQ(menu_->state_field("input_held"), "false") << one_stick;
    }
    tap_pad(kPadChord);
    ASSERT_EQ(menu_->state_field("input_held"), "true");
    const char* const front = "Front ride height: -200 mm to +200 mm";
    const char* const rear = "Rear ride height: -200 mm to +200 mm";
    ASSERT_TRUE(shows(front));
    tap_pad(kPadDown);
    EXPECT_TRUE(shows(rear));
    tap_pad(0x0001);  // up
    EXPECT_TRUE(shows(front));
    vornsim::os::PadInput stick;
    for (const std::int16_t y : {std::int16_t{-30000}, std::int16_t{30000}}) {  // down, then up
        stick.left_y = y;
        vornsim::os::set_pad(0, stick);
        frames(4);
        set_pad(0, 0);
        frames(30);
        EXPECT_TRUE(shows(y < 0 ? rear : front)) << y;
    }
    EXPECT_TRUE(menu_->errors().empty());
}

// The focus on a control that turns grey keeps it, and Enter there tells why it is grey.
TEST_P(MenuHands, AFocusedControlThatTurnsGreyTellsWhyOnEnter) {
    enter("GREY 1");
    tap(kF6);
    game_->leave_vehicle();
    frames(40);
    ASSERT_TRUE(shows("Get into a four-wheel vehicle to change its stance."));
    tap(kEnter);
    EXPECT_TRUE(shows("Get into a four-wheel vehicle first."));
    EXPECT_TRUE(shows("Front ride height: -200 mm to +200 mm"));
    EXPECT_TRUE(menu_->errors().empty());
}

INSTANTIATE_TEST_SUITE_P(BothOrders, MenuHands,
                         ::testing::Values(vornsim::FrameOrder::tick_first,
                                           vornsim::FrameOrder::script_first),
                         order_name);

}  // namespace
