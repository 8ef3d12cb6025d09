// The shipped menu, drawn and driven frame by frame by the stand-in script runtime against this
// plugin: F6, the hold it renews, clicks on what it drew, the wheel, and what it does with a
// block it cannot trust.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "input/menu_input_block.h"
#include "platform/clock.h"
#include "input/pad_chords.h"
#include "sim/os/desktop.h"
#include "stance/stance_command_ids.h"
#include "support/menu_fixture.h"

namespace rakoda {
namespace {

constexpr int kEsc = 0x1B, kEnter = 0x0D;

class MenuScript : public test::MenuFixture {
  protected:
    // Down for a few frames, then up.
    void tap(int key) {
        keys_.insert(key);
        frames(3);
        keys_.erase(key);
        frames(2);
    }

    void track_a_car() {
        state().tracked_key = VehicleKey{0x2b5f, "RKD 01"};
        state().profile_read = true;
        state().geometry_applied = true;
    }
    std::vector<StanceAction> stance_actions() {
        std::lock_guard lock(state().action_mutex);
        return state().stance_actions;
    }
    bool held() { return is_menu_input_blocked(platform::tick_count_ms()); }
    // Texts of the last frame that read exactly `text`.
    std::size_t texts_equal(const std::string& text) const {
        std::size_t count = 0;
        for (const vornsim::DrawOp& op : menu_->last_frame().ops)
            if (op.kind == vornsim::DrawOp::Kind::text && op.text == text) ++count;
        return count;
    }
    void set_pad(std::uint32_t index, std::uint16_t buttons) {
        vornsim::os::PadInput pad;
        pad.buttons = buttons;
        vornsim::os::set_pad(index, pad);
    }
    void TearDown() override {
        for (std::uint32_t index = 0; index < 4; ++index)
            vornsim::os::set_pad(index, vornsim::os::PadInput{false});
        test::MenuFixture::TearDown();
    }
    void expect_no_script_errors() {
        EXPECT_TRUE(menu_->errors().empty());
        EXPECT_EQ(menu_->evaluate("Rakoda.menu.failed_frames"), "nil")
            << menu_->evaluate("Rakoda.menu.last_error");
    }
};

TEST_F(MenuScript, F6OpensTheMenuWhichHoldsInputUntilF6ClosesIt) {
    frames(5);
    EXPECT_TRUE(menu_->last_frame().ops.empty());  // closed: nothing drawn
    EXPECT_FALSE(held());
    press_f6();
    EXPECT_TRUE(held());
    EXPECT_TRUE(shows("Rakoda"));
    EXPECT_TRUE(shows("Ready. F6 opens Rakoda."));
    // Renewed well inside the plugin's 1250 ms: held over several seconds of frames.
    for (int i = 0; i < 240; ++i) {
        frame();
        ASSERT_TRUE(held()) << "lapsed after " << i << " frames";
    }
    press_f6();
    EXPECT_FALSE(held());
    EXPECT_TRUE(menu_->last_frame().ops.empty());
    EXPECT_NE(command_file_text().find("\"command\":\"ui_close\""), std::string::npos);
    expect_no_script_errors();
}

// Closed, a frame asks for F6 and nothing else, whatever the plugin publishes meanwhile: the
// cost of the menu in every frame of the game. Opening reads the block.
TEST_F(MenuScript, AClosedFrameReadsNothingOfTheBlockAndDrawsNothing) {
    frames(3);
    const vornsim::MenuScriptHost::MemoryReads before = menu_->memory_reads();
    state().status_text = "Settings applied.";
    state().selection_generation += 2;
    frames(2);
    EXPECT_EQ(menu_->memory_reads().calls, before.calls);
    EXPECT_TRUE(menu_->last_frame().ops.empty());
    press_f6();
    EXPECT_GT(menu_->memory_reads().bytes, before.bytes);
}

TEST_F(MenuScript, AClickOnFrontHeightPlusQueuesItForTheShownVehicle) {
    track_a_car();
    press_f6();
    click("Front height +");
    const std::vector<StanceAction> actions = stance_actions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].command_id, 0u);
    EXPECT_EQ(actions[0].generation, state().generation());
    // A press still held is no click; its release is.
    const std::optional<vornsim::MenuPoint> minus =
        menu_->last_frame().button_center("Rear camber -");
    ASSERT_TRUE(minus);
    pointer_.press_x = pointer_.x = minus->x;
    pointer_.press_y = pointer_.y = minus->y;
    ++pointer_.presses;
    frames(3);
    EXPECT_EQ(stance_actions().size(), 1u);
    pointer_.releases = pointer_.presses;
    frames(2);
    ASSERT_EQ(stance_actions().size(), 2u);
    EXPECT_EQ(stance_actions()[1].command_id, 11u);
    // A press interrupted (release count reset, as by Ctrl) is no click either.
    ++pointer_.presses;
    frame();
    pointer_.releases = 0;
    frames(3);
    EXPECT_EQ(stance_actions().size(), 2u);
    expect_no_script_errors();
}

TEST_F(MenuScript, ShowsValuesInPlayerUnitsAndEveryPage) {
    track_a_car();
    state().settings.front_height_mm = -30;
    state().settings.front_camber_tenths = -35;
    state().settings.front_track_width_mm = 100;
    state().settings.rear_wheel_diameter_percent = 110;
    press_f6();
    EXPECT_TRUE(shows("Vehicle: model 0x2b5f, plate RKD 01"));
    for (const char* text : {"-30 mm", "-3.5°", "+100 mm", "110 %", "Ride height", "Wheel width"})
        EXPECT_TRUE(shows(text)) << text;
    click("Profile");
    for (const char* text : {"Profile read: yes", "Diagnostics for bug reports, not settings:"})
        EXPECT_TRUE(shows(text)) << text;
    for (const char* label : {"Save", "Load", "Reset", "Erase", "Capture", "Status"})
        EXPECT_TRUE(menu_->last_frame().button_center(label)) << label;
    click("Loftra");
    for (const char* text : {"Preset 1", "key none", "Move time", "Axle order"})
        EXPECT_TRUE(shows(text)) << text;
    for (const char* label : {"Apply preset 3", "Bind preset 2", "Automatic mode", "Parked preset",
                              "Faster", "Rear first"})
        EXPECT_TRUE(menu_->last_frame().button_center(label)) << label;
    expect_no_script_errors();
}

TEST_F(MenuScript, PresetKeysAreShownAsThePlayerPressesThem) {
    const std::pair<const char*, const char*> keys[] = {
        {"0x70, 1", "Ctrl+F1"}, {"0x71, 2", "Shift+F2"},  {"0x41, 7", "Ctrl+Shift+Alt+A"},
        {"0x63, 0", "Num 3"},   {"0x20, 4", "Alt+Space"}, {"0xba, 0", ";"},
        {"0xe9, 0", "Key 233"}, {"0, 0", "none"},
    };
    for (const auto& [arguments, text] : keys)
        EXPECT_EQ(menu_->evaluate(std::string("Rakoda.key_text(") + arguments + ")"), text);
}

TEST_F(MenuScript, PadChordsAreNamedAsAPlayerKnowsTheButtonsHeldFirst) {
    using namespace pad_button;
    const std::pair<std::uint16_t, const char*> buttons[] = {
        {kDpadUp, "D-pad Up"}, {kDpadDown, "D-pad Down"},   {kDpadLeft, "D-pad Left"},
        {kDpadRight, "D-pad Right"}, {kStart, "Start"},     {kBack, "Back"},
        {kLeftThumb, "L3"},    {kRightThumb, "R3"},         {kLeftShoulder, "LB"},
        {kRightShoulder, "RB"}, {kA, "A"},                  {kB, "B"},
        {kX, "X"},             {kY, "Y"},                   {0x0400, "0x0400"},  // no pad has it
    };
    const auto chord_text = [this](std::uint16_t hold, std::uint16_t press) {
        return menu_->evaluate("Rakoda.chord_text(" + std::to_string(hold) + ", " +
                               std::to_string(press) + ")");
    };
    for (const auto& [bit, name] : buttons) {
        EXPECT_EQ(chord_text(bit, kLeftShoulder), std::string(name) + " + LB");
        EXPECT_EQ(chord_text(kRightShoulder, bit), std::string("RB + ") + name);
    }
    EXPECT_EQ(chord_text(0, 0), "none");
}

// A row shows its preset's key and chord; Unbind is live while either is bound.
TEST_F(MenuScript, EachPresetShowsItsKeyAndChordAndUnbindsWhileEitherIsBound) {
    track_a_car();
    state().loftra_directory = temp_ / "airlift";  // the unbind writes the key file there
    state().preset_bindings[0] = {0x70, 0};
    state().pad_chords[0] = {pad_button::kLeftShoulder, pad_button::kDpadUp};
    state().pad_chords[1] = {pad_button::kRightShoulder, pad_button::kB};
    press_f6();
    click("Loftra");
    for (const char* text : {"key F1", "pad LB + D-pad Up", "pad RB + B", "pad none"})
        EXPECT_TRUE(shows(text)) << text;
    EXPECT_EQ(texts_equal("key none"), 2u);
    click("Unbind preset 3");
    EXPECT_TRUE(shows("No key or pad chord is bound to this preset."));
    click("Unbind preset 2");
    EXPECT_FALSE(shows("No key or pad chord is bound to this preset."));
    EXPECT_NE(command_file_text().find("\"command\":\"air_unbind_2\""), std::string::npos);
    EXPECT_EQ(command_file_text().find("air_unbind_3"), std::string::npos);
    expect_no_script_errors();
}

// Where the plugin reads no pad, the Loftra page says why and a capture waits for a key alone; a
// chord file that could not be read is named in red with what it means.
TEST_F(MenuScript, TheLoftraPageSaysWhyNoChordCanBeBoundOrWhyNoneIs) {
    const char* not_offered =
        "Pad chords: this game reads no pad through XInput, so none can be bound.";
    const char* unread[] = {
        "The chord file pad_chords.ini could not be read; the host log says why.",
        "All pad chords stay unbound until you bind one again, or mend the file."};
    const auto color_of = [this](const char* text) {
        for (const vornsim::DrawOp& op : menu_->last_frame().ops)
            if (op.kind == vornsim::DrawOp::Kind::text && op.text == text) return op.color;
        return std::uint32_t{0};
    };
    track_a_car();
    press_f6();
    click("Loftra");
    EXPECT_FALSE(shows(not_offered));
    EXPECT_FALSE(shows("pad_chords.ini"));
    click("Bind preset 1");
    EXPECT_TRUE(shows("press a key or a pad chord"));
    EXPECT_TRUE(shows("B or Esc cancels"));
    click("Cancel binding");

    pad_chord_flags_ = 0;
    state().pad_chords[2] = {pad_button::kBack, pad_button::kY};  // kept in the file
    frame();
    EXPECT_TRUE(shows(not_offered));
    EXPECT_FALSE(shows("pad none"));
    EXPECT_TRUE(shows("pad Back + Y"));
    click("Bind preset 1");
    EXPECT_TRUE(shows("press a key or Esc"));
    EXPECT_FALSE(shows("pad chord"));
    click("Cancel binding");

    pad_chord_flags_ = ui_state_flag::kPadChordsOffered | ui_state_flag::kPadChordsUnreadable;
    frame();
    EXPECT_FALSE(shows(not_offered));
    for (const char* line : unread) EXPECT_EQ(color_of(line), 0xffd9d9ffu) << line;
    click("Stance");
    EXPECT_FALSE(shows("pad_chords.ini"));  // the Loftra page's alone
    expect_no_script_errors();
}

// During a capture B pressed alone on a pad cancels it; pressed while another button of the same
// pad is held it may be a chord's second button, and cancels nothing.
TEST_F(MenuScript, DuringACaptureBAloneCancelsAndBAfterAnotherButtonDoesNot) {
    struct Case {
        const char* what;
        std::uint16_t held;        // on pad 0 before B goes down there
        std::uint16_t other_pad;   // held on pad 1
        bool cancels;
    };
    const Case cases[] = {
        {"LB held", pad_button::kLeftShoulder, 0, false},
        {"D-pad Down held", pad_button::kDpadDown, 0, false},
        {"alone, another pad holding LB", 0, pad_button::kLeftShoulder, true},
        {"alone", 0, 0, true},
    };
    track_a_car();
    set_pad(0, 0);
    set_pad(1, 0);
    press_f6();
    click("Loftra");
    for (const Case& c : cases) {
        click("Bind preset 2");
        ASSERT_EQ(state().capture_slot, 1) << c.what;
        set_pad(0, c.held);
        set_pad(1, c.other_pad);
        frames(2);
        set_pad(0, c.held | pad_button::kB);
        frames(3);
        EXPECT_EQ(state().capture_slot, c.cancels ? -1 : 1) << c.what;
        set_pad(0, 0);
        set_pad(1, 0);
        frames(2);
        EXPECT_TRUE(menu_->evaluate("Rakoda.menu.open") == "true") << c.what;
        if (!c.cancels) click("Cancel binding");
    }
    expect_no_script_errors();
}

TEST_F(MenuScript, WithoutAVehicleTheStanceButtonsAreGreyAndSendNothing) {
    press_f6();
    EXPECT_TRUE(shows("Get into a four-wheel vehicle to change its stance."));
    const std::string before = command_file_text();
    click("Front height +");
    EXPECT_TRUE(stance_actions().empty());
    EXPECT_TRUE(shows("Get into a four-wheel vehicle first."));
    EXPECT_EQ(command_file_text().find("front_height_up"), std::string::npos);
    EXPECT_NE(before, "");
    expect_no_script_errors();
}

// A greyed button names what keeps it grey; the vehicle notice only where the vehicle is missing.
TEST_F(MenuScript, AGreyedButtonTellsItsOwnReason) {
    struct Case {
        const char* what;
        bool tracked, profile_read;
        const char* label;
        const char* told;
    };
    const Case cases[] = {
        {"empty preset", true, true, "Apply preset 3", "Save this preset first."},
        {"no key bound", true, true, "Unbind preset 1", "No key or pad chord is bound to this preset."},
        {"no vehicle", false, false, "Apply preset 3", "Get into a four-wheel vehicle first."},
        {"profile unread", true, false, "Save preset 1",
         "Loftra waits until this car's profile can be read."},
    };
    press_f6();
    click("Loftra");
    for (const Case& c : cases) {
        if (c.tracked)
            state().tracked_key = VehicleKey{0x2b5f, "RKD 01"};
        else
            state().tracked_key.reset();
        state().profile_read = c.profile_read;
        frame();
        click(c.label);
        EXPECT_TRUE(shows(c.told)) << c.what;
        if (c.tracked) {
            EXPECT_FALSE(shows("Get into a four-wheel vehicle first.")) << c.what;
        }
    }
    EXPECT_TRUE(state().loftra_actions.empty());
    EXPECT_EQ(command_file_text().find("air_"), std::string::npos);
    expect_no_script_errors();
}

TEST_F(MenuScript, ACarWithoutAPlateIsToldWhyItHasNoProfile) {
    state().keyless_car = true;
    press_f6();
    const char* why = "This car has no readable number plate, so it can have no profile.";
    EXPECT_TRUE(shows(why));
    EXPECT_FALSE(shows("Get into a four-wheel vehicle"));
    click("Front height +");
    EXPECT_TRUE(stance_actions().empty());
    EXPECT_TRUE(shows(why));
    state().keyless_car = false;  // out of it
    frame();
    EXPECT_TRUE(shows("Get into a four-wheel vehicle to change its stance."));
    expect_no_script_errors();
}

// An unread profile is named on every page with the ways out and what Erase costs; what can only
// be refused is greyed with the reason, Erase, Capture and Status are not. Loftra shows the
// presets stored on disk as such, with what they hold, and an empty slot says so instead of
// showing zeros.
TEST_F(MenuScript, AnUnreadProfileIsNamedAndThePresetsExplainThemselves) {
    track_a_car();
    state().profile_read = false;
    state().geometry_applied = false;
    state().waiting_presets[0] = {true, StanceWorkingValues{-60, -35, 0, -40, 0, 0}};
    state().waiting_presets[2] = {true, StanceWorkingValues{0, 0, 20, 0, 0, 0}};
    press_f6();
    const char* unread = "This car's profile cannot be read; the host log names the file and why.";
    const char* way_out =
        "Mend the file, or Erase on the Profile page (its Loftra presets go too).";
    const char* why = "Nothing changes on this car until its profile can be read.";
    EXPECT_TRUE(shows(unread));
    EXPECT_TRUE(shows(way_out));
    for (const char* label :
         {"Front height +", "Rear camber -", "Front wheel width reset", "Save"}) {
        click(label);
        EXPECT_TRUE(shows(why)) << label;
    }
    click("Profile");
    EXPECT_TRUE(shows(way_out));
    for (const char* label : {"Save", "Load", "Reset"}) {
        click(label);
        EXPECT_TRUE(shows(why)) << label;
    }
    EXPECT_TRUE(stance_actions().empty());
    click("Status");
    click("Capture");
    click("Erase");
    click("Erase");
    ASSERT_EQ(stance_actions().size(), 3u);
    EXPECT_EQ(stance_actions()[2].command_id, stance_command::kErase);
    click("Loftra");
    EXPECT_TRUE(shows(unread));
    for (const char* text :
         {"Save stores the stance set on the Stance page; wheel sizes stay as they are.",
          "Front: height -60 mm, camber -3.5°, track width 0 mm",
          "Rear: height -40 mm, camber 0.0°, track width 0 mm",
          "Front: height 0 mm, camber 0.0°, track width +20 mm",
          "Nothing stored yet: Save keeps the current stance here."})
        EXPECT_TRUE(shows(text)) << text;
    EXPECT_FALSE(shows("Front: height 0 mm, camber 0.0°, track width 0 mm"));  // slot 2's zeros
    click("Apply preset 1");
    EXPECT_TRUE(shows("Loftra waits until this car's profile can be read."));
    state().profile_read = true;  // read now: Loftra's own (here empty) presets
    frame();
    EXPECT_FALSE(shows(unread));
    EXPECT_FALSE(shows(way_out));
    EXPECT_FALSE(shows("Front: height -60 mm"));
    EXPECT_TRUE(state().loftra_actions.empty());
    expect_no_script_errors();
}

// A single click on Erase deletes nothing; a second one within four seconds, for the same
// vehicle, sends it.
TEST_F(MenuScript, EraseAsksForASecondClickWithinAFewSeconds) {
    track_a_car();
    press_f6();
    click("Profile");
    EXPECT_TRUE(shows("Delete this car's profile and its Loftra presets."));
    click("Erase");
    EXPECT_TRUE(stance_actions().empty());
    EXPECT_TRUE(shows("Again within 4 s deletes the profile and Loftra presets."));
    vornsim::os::advance_ms(4000);
    frame();
    EXPECT_FALSE(shows("Again within"));
    click("Erase");  // too late: asks again
    EXPECT_TRUE(stance_actions().empty());
    click("Load");  // another button between the two clicks: asks again
    click("Erase");
    ASSERT_EQ(stance_actions().size(), 1u);  // the load
    state().selection_generation += 2;       // another car between the two clicks
    frame();
    click("Erase");
    EXPECT_EQ(stance_actions().size(), 1u);
    click("Erase");
    ASSERT_EQ(stance_actions().size(), 2u);
    EXPECT_EQ(stance_actions()[1].command_id, 33u);
    EXPECT_EQ(stance_actions()[1].generation, state().generation());
    expect_no_script_errors();
}

// The first Erase click arms only until the player does anything else: closing the menu, another
// page, a greyed button. The second click then asks again, and nothing reaches the plugin.
TEST_F(MenuScript, AnythingBetweenTheTwoEraseClicksAsksAgain) {
    const std::pair<const char*, std::function<void()>> between[] = {
        {"F6 closes, F6 opens", [this] { press_f6(); press_f6(); }},
        {"Esc closes, F6 opens",
         [this] {
             tap(kEsc);
             ASSERT_TRUE(menu_->last_frame().ops.empty());
             press_f6();
         }},
        {"Close, F6 opens", [this] { click("Close"); press_f6(); }},
        {"another page and back", [this] { click("Stance"); click("Profile"); }},
        {"a greyed button",
         [this] {
             state().geometry_applied = false;  // Save is greyed on the same page
             frame();
             click("Save");
             ASSERT_TRUE(
                 shows("The stance is not on the car yet, so there is nothing true to save."));
             state().geometry_applied = true;
             frame();
         }},
    };
    track_a_car();
    for (const auto& [what, act] : between) {
        SCOPED_TRACE(what);
        press_f6();
        click("Profile");
        click("Erase");
        ASSERT_TRUE(shows("Again within 4 s deletes the profile and Loftra presets."));
        act();
        ASSERT_TRUE(shows("Delete this car's profile and its Loftra presets."));
        click("Erase");  // asks again
        EXPECT_TRUE(stance_actions().empty());
        EXPECT_TRUE(shows("Again within 4 s deletes the profile and Loftra presets."));
        press_f6();
    }
    expect_no_script_errors();
}

// + and - at a bound are grey and name it; pointing at a value shows its range.
TEST_F(MenuScript, AtALimitTheButtonIsGreyAndNamesTheLimit) {
    track_a_car();
    state().settings.front_height_mm = 200;
    state().settings.rear_camber_tenths = -150;
    state().settings.front_wheel_diameter_percent = 120;
    state().settings.rear_wheel_width_percent = 75;
    state().loftra.settings.duration_ms = 250;
    const std::pair<const char*, const char*> limits[] = {
        {"Front height +", "Front ride height is at its highest, +200 mm."},
        {"Rear camber -", "Rear camber is at its lowest, -15.0°."},
        {"Front wheel diameter +", "Front wheel diameter is at its highest, 120 %."},
        {"Rear wheel width -", "Rear wheel width is at its lowest, 75 %."},
        {"Faster", "The move time is at its shortest, 0.25 s."},
    };
    press_f6();
    for (const auto& [label, told] : limits) {
        if (std::string(label) == "Faster") click("Loftra");
        click(label);
        EXPECT_TRUE(shows(told)) << label;
    }
    EXPECT_TRUE(stance_actions().empty());
    EXPECT_TRUE(state().loftra_actions.empty());
    click("Slower");
    EXPECT_EQ(state().loftra_actions.size(), 1u);
    click("Stance");
    click("Front height -");  // the other way is open
    ASSERT_EQ(stance_actions().size(), 1u);
    EXPECT_EQ(stance_actions()[0].command_id, 1u);

    EXPECT_TRUE(shows("Front ride height: -200 mm to +200 mm, in steps of 5 mm."));
    pointer_.x = pointer_.y = 2;  // off the panel: the focus stays where the pointer left it
    frame();
    EXPECT_TRUE(shows("Front ride height: -200 mm to +200 mm, in steps of 5 mm."));
    const std::optional<vornsim::MenuPoint> camber =
        menu_->last_frame().button_center("Rear camber reset");
    ASSERT_TRUE(camber);
    pointer_.x = camber->x;
    pointer_.y = camber->y;
    frame();
    EXPECT_TRUE(shows("Rear camber: -15.0° to +15.0°, in steps of 0.1°."));
    expect_no_script_errors();
}

// Every bound of every setting, as the plugin keeps them: the button towards it is grey at the
// bound and sends nothing, one step inside it sends the command.
TEST_F(MenuScript, EveryBoundOfEverySettingGreysItsButtonThereAndNotBefore) {
    struct Setting {
        const char* label;  // the buttons' name before " +" and " -"
        const char* told;
        std::int32_t StanceSettings::*field;
        std::int32_t low, high, step;
        std::string (*format)(std::int32_t);
    };
    const auto mm = [](std::int32_t v) { return (v > 0 ? "+" : "") + std::to_string(v) + " mm"; };
    const auto degrees = [](std::int32_t v) {
        char text[16];
        std::snprintf(text, sizeof(text), "%+.1f°", v / 10.0);
        return std::string(text);
    };
    const auto percent = [](std::int32_t v) { return std::to_string(v) + " %"; };
    const Setting settings[] = {
        {"Front height", "Front ride height", &StanceSettings::front_height_mm, -kAxleLimitMm,
         kAxleLimitMm, 5, mm},
        {"Rear height", "Rear ride height", &StanceSettings::rear_height_mm, -kAxleLimitMm,
         kAxleLimitMm, 5, mm},
        {"Front camber", "Front camber", &StanceSettings::front_camber_tenths,
         -kCamberLimitTenths, kCamberLimitTenths, 1, degrees},
        {"Rear camber", "Rear camber", &StanceSettings::rear_camber_tenths, -kCamberLimitTenths,
         kCamberLimitTenths, 1, degrees},
        {"Front track width", "Front track width", &StanceSettings::front_track_width_mm,
         -kAxleLimitMm, kAxleLimitMm, 5, mm},
        {"Rear track width", "Rear track width", &StanceSettings::rear_track_width_mm,
         -kAxleLimitMm, kAxleLimitMm, 5, mm},
        {"Front wheel diameter", "Front wheel diameter",
         &StanceSettings::front_wheel_diameter_percent, kDiameterMinPercent, kDiameterMaxPercent,
         1, percent},
        {"Rear wheel diameter", "Rear wheel diameter",
         &StanceSettings::rear_wheel_diameter_percent, kDiameterMinPercent, kDiameterMaxPercent, 1,
         percent},
        {"Front wheel width", "Front wheel width", &StanceSettings::front_wheel_width_percent,
         kWidthMinPercent, kWidthMaxPercent, 1, percent},
        {"Rear wheel width", "Rear wheel width", &StanceSettings::rear_wheel_width_percent,
         kWidthMinPercent, kWidthMaxPercent, 1, percent},
    };
    track_a_car();
    press_f6();
    for (const Setting& s : settings) {
        for (const bool high : {false, true}) {
            const std::string button = std::string(s.label) + (high ? " +" : " -");
            const std::int32_t bound = high ? s.high : s.low;
            SCOPED_TRACE(button);
            state().settings = StanceSettings{};
            state().settings.*s.field = high ? bound - s.step : bound + s.step;
            frame();
            click(button);
            EXPECT_EQ(stance_actions().size(), 1u) << "one step inside the bound";
            state().stance_actions.clear();

            state().settings.*s.field = bound;
            frame();
            click(button);
            EXPECT_TRUE(stance_actions().empty()) << "at the bound";
            EXPECT_TRUE(shows(std::string(s.told) + " is at its " +
                              (high ? "highest, " : "lowest, ") + s.format(bound) + "."));
        }
    }
    expect_no_script_errors();
}

// A notice is about the moment it was given: closing the menu, another car or a new status end it.
TEST_F(MenuScript, ANoticeEndsWithTheMenuTheCarOrANewerStatus) {
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"menu closed", [this] { press_f6(); press_f6(); }},
        {"car changed", [this] { state().selection_generation += 1; frame(); }},
        {"newer status", [this] { state().status_text = "Settings applied."; frame(); }},
    };
    const char* notice = "Get into a four-wheel vehicle first.";
    press_f6();
    for (const auto& [what, end] : endings) {
        state().status_text = "Setting updated.";
        click("Front height +");
        ASSERT_TRUE(shows(notice)) << what;
        frames(60);
        ASSERT_TRUE(shows(notice)) << what;  // a second later, nothing has changed
        end();
        EXPECT_FALSE(shows(notice)) << what;
    }
    expect_no_script_errors();
}

// Rakoda keeps its status across a change of vehicle. A vehicle it does not track, a bike here,
// does not show one from before the change as its own, whether the menu was open or closed
// then; newer ones are shown, even the old text again, and so is a car's as it is taken up.
TEST_F(MenuScript, AStatusFromBeforeTheLatestCarChangeIsNotShownOnABike) {
    const char* old_text = "Loftra preset key saved.";
    struct Case {
        const char* what;
        bool open_across_the_change;
        bool next_is_a_car;
        std::vector<const char*> newer_statuses;
        bool shown;
    };
    const Case cases[] = {
        {"bike, menu closed", false, false, {}, false},
        {"bike, menu open", true, false, {}, false},
        {"bike, a newer status", false, false, {"Binding capture cancelled."}, true},
        {"bike, the old text anew", false, false, {"Preset key cleared.", old_text}, true},
        {"another car, same text", false, true, {}, true},
    };
    const auto change_vehicle = [this](bool to_a_car) {
        state().tracked_key.reset();
        if (to_a_car) track_a_car();
        state().selection_generation += 1;
        frames(2);
    };
    for (const Case& c : cases) {
        change_vehicle(true);
        state().status_text = old_text;
        frames(2);
        if (c.open_across_the_change) press_f6();
        change_vehicle(c.next_is_a_car);
        for (const char* status : c.newer_statuses) {
            state().status_text = status;
            frames(2);
        }
        if (!c.open_across_the_change) press_f6();
        EXPECT_EQ(shows(state().status_text), c.shown) << c.what;
        press_f6();
    }
    expect_no_script_errors();
}

// Settings that differ from the profile on disk are marked on every page; Save is on the Stance
// page as well, greyed while the stance is not on the car; closing leaves one line over the game
// for a while, which F6 ends.
TEST_F(MenuScript, UnsavedSettingsAreMarkedOnEveryPageAndClosingLeavesOneLine) {
    track_a_car();
    press_f6();
    EXPECT_FALSE(shows("not saved"));
    EXPECT_TRUE(shows("Saved for this car."));
    state().settings.front_height_mm = -5;
    frame();
    for (const char* page : {"Profile", "Loftra", "Stance"}) {
        click(page);
        EXPECT_TRUE(shows("not saved")) << page;
    }
    EXPECT_TRUE(shows("Not saved: Save keeps these values for this car."));
    click("Save");
    ASSERT_EQ(stance_actions().size(), 1u);
    EXPECT_EQ(stance_actions()[0].command_id, stance_command::kSave);
    state().geometry_applied = false;
    frame();
    click("Save");
    EXPECT_TRUE(shows("The stance is not on the car yet, so there is nothing true to save."));
    EXPECT_EQ(stance_actions().size(), 1u);

    const char* line = "Rakoda: this car's stance is not saved. F6, then Save, keeps it.";
    press_f6();
    EXPECT_TRUE(shows(line));
    EXPECT_EQ(menu_->last_frame().labels().size(), 0u);  // nothing to click, nothing waits
    EXPECT_FALSE(held());
    frames(60 * 7);
    EXPECT_TRUE(menu_->last_frame().ops.empty());
    press_f6();
    press_f6();
    EXPECT_TRUE(shows(line));
    press_f6();  // opened again: the line is gone with the close before
    EXPECT_FALSE(shows(line));
    state().settings.front_height_mm = 0;  // as saved
    press_f6();
    EXPECT_TRUE(menu_->last_frame().ops.empty());
    expect_no_script_errors();
}

// A running move is said once on the Loftra page: by the status when it still names the move,
// else by the progress row; elsewhere a line under the status names it when the status does not.
// A preset with nothing stored is named as empty.
TEST_F(MenuScript, TheLoftraPageSaysARunningMoveOnceAndNamesEmptyPresets) {
    track_a_car();
    state().loftra.settings.presets[0].stored = true;
    state().loftra.target_slot = 0;
    state().loftra.motion.running = true;
    state().loftra.motion.elapsed = 0.5;
    state().status_text = "Moving to Loftra preset 1.";
    press_f6();
    EXPECT_FALSE(shows("Now moving to"));
    click("Loftra");
    EXPECT_TRUE(shows("Moving to Loftra preset 1."));
    EXPECT_FALSE(shows("Now moving to"));
    EXPECT_TRUE(shows("25 %"));
    EXPECT_EQ(texts_equal("Preset 1"), 2u);  // its own row and "While stopped", not the move
    EXPECT_TRUE(shows("Preset 2 (empty)"));  // the default preset while moving
    state().status_text = "Loftra settings saved.";
    frame();
    EXPECT_EQ(texts_equal("Preset 1"), 3u);  // now the progress row names it
    EXPECT_FALSE(shows("Now moving to"));
    expect_no_script_errors();
}

// The status keeps the text of the last command; a move of the automatic mode is shown beside it.
TEST_F(MenuScript, AMoveInProgressIsShownUnderTheStatusOnEveryPage) {
    track_a_car();
    state().status_text = "Loftra settings saved.";
    state().loftra.target_slot = 0;
    state().loftra.motion.running = true;
    state().loftra.motion.elapsed = 0.5;
    press_f6();
    EXPECT_TRUE(shows("Loftra settings saved."));
    EXPECT_TRUE(shows("Now moving to Preset 1, 25 %"));
    state().loftra.motion.running = false;
    frame();
    EXPECT_FALSE(shows("Now moving to"));
    expect_no_script_errors();
}

// Esc closes the menu and Enter clicks the button under the cursor; during a key capture both
// are the capture's.
TEST_F(MenuScript, EscClosesAndEnterClicksTheButtonUnderTheCursor) {
    track_a_car();
    press_f6();
    point_at("Front height +");
    frame();
    tap(kEnter);
    ASSERT_EQ(stance_actions().size(), 1u);  // once for the press, however long held
    EXPECT_EQ(stance_actions()[0].command_id, 0u);
    tap(kEsc);
    EXPECT_TRUE(menu_->last_frame().ops.empty());
    EXPECT_FALSE(held());

    press_f6();
    click("Loftra");
    click("Bind preset 2");
    ASSERT_TRUE(shows("press a key or a pad chord"));
    point_at("Cancel binding");
    tap(kEnter);
    tap(kEsc);
    EXPECT_TRUE(shows("press a key or a pad chord"));  // still open, still capturing
    EXPECT_EQ(state().capture_slot, 1);
    expect_no_script_errors();
}

// The closing F6 reaches the key capture as a refused key; the menu cancels the capture first, so
// the status says what the player did.
TEST_F(MenuScript, ClosingDuringAKeyCaptureCancelsItBeforeClosing) {
    track_a_car();
    press_f6();
    click("Loftra");
    click("Bind preset 2");
    ASSERT_EQ(state().capture_slot, 1);
    ASSERT_TRUE(shows("press a key or a pad chord"));
    state().status_text = "Invalid or reserved preset key";
    press_f6();
    const std::string file = command_file_text();
    const std::size_t cancel = file.find("\"command\":\"air_bind_cancel\"");
    ASSERT_NE(cancel, std::string::npos) << file;
    EXPECT_LT(cancel, file.find("\"command\":\"ui_close\""));
    EXPECT_EQ(state().capture_slot, -1);
    EXPECT_EQ(state().status_text, "Binding capture cancelled.");
    // Without a capture, closing sends no cancel: the one in the file's window stays the only one.
    press_f6();
    press_f6();
    const std::string after = command_file_text();
    const std::size_t only = after.find("air_bind_cancel");
    ASSERT_NE(only, std::string::npos) << after;
    EXPECT_EQ(after.find("air_bind_cancel", only + 1), std::string::npos) << after;
    expect_no_script_errors();
}

// No text runs into a button it is not written on, on any page and during a key capture. Widths
// are those of the monospaced font the pictures use.
TEST_F(MenuScript, NoTextTouchesAButtonItIsNotOn) {
    track_a_car();
    state().preset_bindings[0] = {0x7b, 7};  // the longest key text: Ctrl+Shift+Alt+F12
    press_f6();
    const auto check = [this](const char* page) {
        const std::vector<vornsim::DrawOp>& ops = menu_->last_frame().ops;
        for (const vornsim::DrawOp& t : ops) {
            if (t.kind != vornsim::DrawOp::Kind::text) continue;
            double chars = 0;
            for (unsigned char c : t.text) chars += (c & 0xc0) != 0x80;
            const double right = t.x + chars * t.size * 0.6;
            for (const vornsim::DrawOp& b : ops) {
                if (b.kind != vornsim::DrawOp::Kind::rect || b.text.empty()) continue;
                const bool inside = t.x >= b.x && right <= b.x + b.w;
                const bool apart = right + 4 <= b.x || t.x >= b.x + b.w + 4 ||
                                   t.y + t.size <= b.y || t.y >= b.y + b.h;
                EXPECT_TRUE(inside || apart) << page << ": \"" << t.text << "\" meets " << b.text;
            }
        }
    };
    check("Stance");
    click("Profile");
    check("Profile");
    click("Loftra");
    check("Loftra");
    click("Bind preset 2");
    ASSERT_TRUE(shows("press a key or a pad chord"));
    check("Loftra, capturing");
}

// The click was aimed at a frame drawn for one vehicle; by the frame that sees it, another is
// selected: nothing is sent, and the menu shows the new one.
TEST_F(MenuScript, AVehicleChangeBetweenFramesSendsNothing) {
    track_a_car();
    press_f6();
    const std::optional<vornsim::MenuPoint> plus =
        menu_->last_frame().button_center("Front height +");
    ASSERT_TRUE(plus);
    pointer_.x = pointer_.press_x = plus->x;
    pointer_.y = pointer_.press_y = plus->y;
    ++pointer_.presses;
    frame();
    state().tracked_key = VehicleKey{0x77, "OTHER"};
    state().selection_generation += 1;
    pointer_.releases = pointer_.presses;  // released as the new vehicle is published
    frame();
    EXPECT_TRUE(stance_actions().empty());
    EXPECT_TRUE(shows("The vehicle changed; nothing was sent. Check and click again."));
    EXPECT_TRUE(shows("plate OTHER"));
    click("Front height +");  // aimed at the new vehicle's menu
    ASSERT_EQ(stance_actions().size(), 1u);
    EXPECT_EQ(stance_actions()[0].generation, state().generation());
}

TEST_F(MenuScript, ABlockItCannotTrustIsShownAndNothingIsSent) {
    struct Case {
        const char* what;
        void (*spoil)(UiStateBlock&);
        const char* shown;
    };
    const Case cases[] = {
        {"magic", [](UiStateBlock& b) { b.magic = 0x12345678; },
         "Rakoda is not running, or its version does not match this menu."},
        {"layout", [](UiStateBlock& b) { b.layout_version = 5; },
         "Rakoda is not running, or its version does not match this menu."},
        {"session", [](UiStateBlock& b) { b.session[0] = b.session[0] == 'f' ? 'e' : 'f'; },
         "This menu is from an earlier start of Rakoda; reload the scripts."},
        {"inactive", [](UiStateBlock& b) { b.state_flags = 0; }, "Rakoda has stopped."},
    };
    for (const Case& c : cases) {
        c.spoil(state().ui_bridge.block);
        keys_.insert(test::kF6);
        show_pointer();
        menu_->frame();  // the spoiled block, before the next tick publishes again
        keys_.erase(test::kF6);
        EXPECT_TRUE(shows(c.shown)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(command_file())) << c.what;
        menu_->frame();
        keys_.insert(test::kF6);
        menu_->frame();  // closed again
        keys_.erase(test::kF6);
        menu_->frame();
        publish_ui_state(true);
    }
    menu_->tear_block_reads(1000000);
    keys_.insert(test::kF6);
    menu_->frame();
    EXPECT_TRUE(shows("Rakoda's state could not be read; retrying."));
    EXPECT_FALSE(std::filesystem::exists(command_file()));
    expect_no_script_errors();
}

TEST_F(MenuScript, ACommandFileTheHostCannotWriteIsNamedAndNothingRunsLater) {
    track_a_car();
    press_f6();
    menu_->fail_writes(true);
    click("Front height +");
    EXPECT_TRUE(shows("Could not write Rakoda's command file; nothing was sent."));
    menu_->fail_writes(false);
    frames(40);  // the hold is renewed again
    EXPECT_TRUE(held());
    EXPECT_TRUE(stance_actions().empty());
    expect_no_script_errors();
}

TEST_F(MenuScript, AFrameThatRaisesStaysInTheScriptAndTheNextOneCarriesOn) {
    press_f6();
    menu_->raise_in_text(1);
    frame();
    EXPECT_TRUE(menu_->errors().empty()) << menu_->errors().front();
    EXPECT_EQ(menu_->evaluate("Rakoda.menu.failed_frames"), "1");
    frame();
    EXPECT_TRUE(shows("Rakoda"));
    EXPECT_TRUE(shows("The menu met an error and carries on."));
    EXPECT_TRUE(held());
}

TEST_F(MenuScript, TheWheelScrollsAPageTallerThanTheScreen) {
    track_a_car();
    menu_->set_screen_size(1280, 400);
    pointer_.height = 400;
    press_f6();
    click("Loftra");
    // As it is, and with both notes about pad chords above the presets: the last row is reached.
    const std::uint32_t chord_flags[] = {ui_state_flag::kPadChordsOffered,
                                         ui_state_flag::kPadChordsUnreadable};
    for (const std::uint32_t flags : chord_flags) {
        SCOPED_TRACE(flags);
        pad_chord_flags_ = flags;
        pointer_.wheel += 120 * 20;  // away from the player: back to the top
        frames(2);
        ASSERT_TRUE(shows("Save stores the stance"));
        EXPECT_FALSE(shows("Axle order"));
        pointer_.wheel -= 120 * 20;  // towards the player: down the page, to its end
        frames(2);
        EXPECT_FALSE(shows("Save stores the stance"));
        EXPECT_TRUE(shows("Axle order"));
        EXPECT_TRUE(shows("No move in progress."));  // the page's last row
        state().loftra_actions.clear();
        click("Rear first");
        ASSERT_EQ(state().loftra_actions.size(), 1u);
        EXPECT_EQ(state().loftra_actions[0].command, "air_order_rear");
    }
    expect_no_script_errors();
}

TEST_F(MenuScript, TheInputGuardWarningFollowsTheSnapshot) {
    pointer_.flags = 2;  // cursor valid, guard incomplete
    press_f6();
    EXPECT_TRUE(shows("Input guard incomplete: clicks in this menu may reach the game."));
    pointer_.flags = 3;
    frame();
    EXPECT_FALSE(shows("Input guard incomplete"));
}

}  // namespace
}  // namespace rakoda

namespace rakoda {
namespace {

// The focus from the keyboard: the labels of the focused control's buttons.
class MenuFocus : public MenuScript {
  protected:
    static constexpr int kTab = 0x09, kShift = 0x10, kPageDown = 0x22, kDown = 0x28;
    void tap(std::initializer_list<int> keys) {
        for (int key : keys) keys_.insert(key);
        frames(3);
        for (int key : keys) keys_.erase(key);
        frames(2);
    }
    std::string focused() {
        return menu_->evaluate(R"((function()
            local m = Rakoda.menu
            local s = m.drawn_stops[m.focus_index]
            local labels = {}
            for i = s.first, s.last do labels[#labels + 1] = m.drawn[i].label end
            return table.concat(labels, "|")
        end)())");
    }
};

// Tab and Shift+Tab go round every control of a page in reading order, and so reach every
// button the page draws; Page Down turns the page with the focus on its first control.
TEST_F(MenuFocus, TabReachesEveryButtonOfEveryPageInReadingOrder) {
    track_a_car();
    press_f6();
    EXPECT_EQ(focused(), "Front height -|Front height +|Front height reset");
    tap({kTab});
    EXPECT_EQ(focused(), "Rear height -|Rear height +|Rear height reset");
    tap({kDown});
    EXPECT_EQ(focused(), "Front camber -|Front camber +|Front camber reset");
    tap({kShift, kTab});
    tap({kShift, kTab});
    tap({kShift, kTab});
    EXPECT_EQ(focused(), "Stance|Profile|Loftra");  // the page tabs, above the page
    tap({kShift, kTab});
    EXPECT_EQ(focused(), "Close");
    for (const char* page : {"Stance", "Profile", "Loftra"}) {
        SCOPED_TRACE(page);
        if (std::string(page) != "Stance") {
            tap({kPageDown});
            EXPECT_NE(focused().find(std::string(page) == "Profile" ? "Save" : "Save preset 1"),
                      std::string::npos);
        }
        std::set<std::string> reached;
        for (int i = 0; i < 40; ++i) {
            std::string labels = focused();
            for (std::size_t from = 0, bar;; from = bar + 1) {
                bar = labels.find('|', from);
                reached.insert(labels.substr(from, bar - from));
                if (bar == std::string::npos) break;
            }
            tap({kTab});
        }
        for (const std::string& label : menu_->last_frame().labels())
            EXPECT_EQ(reached.count(label), 1u) << label;
        while (focused().rfind("Stance|", 0) == 0) tap({kTab});  // off the tabs, which keep it
    }
    expect_no_script_errors();
}

// The menu at 4K: twice the text and buttons of 1080 lines, and a click in the game window
// lands on the button drawn there; at 720 lines it stays at its 1080 size.
TEST_F(MenuFocus, TheMenuScalesWithTheSurfaceAndItsClicksFollow) {
    track_a_car();
    const auto text_size = [this](const std::string& text) {
        for (const vornsim::DrawOp& op : menu_->last_frame().ops)
            if (op.kind == vornsim::DrawOp::Kind::text && op.text == text) return op.size;
        return 0.0;
    };
    press_f6();
    EXPECT_EQ(text_size("Ride height"), 15.0);  // 720 lines: never below 1.0
    menu_->set_screen_size(3840, 2160);
    frame();
    EXPECT_EQ(text_size("Ride height"), 30.0);
    const std::optional<vornsim::MenuPoint> plus =
        menu_->last_frame().button_center("Rear camber +");
    ASSERT_TRUE(plus);
    click_at(plus->x * pointer_.width / 3840, plus->y * pointer_.height / 2160);
    ASSERT_EQ(stance_actions().size(), 1u);
    EXPECT_EQ(stance_actions()[0].command_id, 10u);
    expect_no_script_errors();
}

// Keys already held as F6 opens the menu are not pressed in it: Esc does not close it, Enter does
// not press the focused button, until each is let go and pressed again.
TEST_F(MenuFocus, KeysHeldAsTheMenuOpensCountOnlyOnceLetGo) {
    track_a_car();
    keys_.insert(kEsc);
    keys_.insert(kEnter);
    press_f6();
    frames(30);
    EXPECT_TRUE(held());
    EXPECT_TRUE(stance_actions().empty());
    keys_.erase(kEnter);
    frames(2);
    tap({kEnter});  // the focus is on the front ride height: Enter is its reset
    ASSERT_EQ(stance_actions().size(), 1u);
    EXPECT_EQ(stance_actions()[0].command_id, 12u);
    keys_.erase(kEsc);
    frames(2);
    EXPECT_TRUE(held());
    tap({kEsc});
    EXPECT_FALSE(held());
    expect_no_script_errors();
}

// While a preset key is being captured, no key moves the focus or presses a button.
TEST_F(MenuFocus, DuringAKeyCaptureTheKeysAreTheCaptures) {
    track_a_car();
    press_f6();
    click("Loftra");
    click("Bind preset 2");
    ASSERT_EQ(state().capture_slot, 1);
    const std::string before = focused();
    const std::string file = command_file_text();
    tap({kDown});
    tap({kTab});
    tap({kEnter});
    tap({kPageDown});
    EXPECT_EQ(focused(), before);
    EXPECT_TRUE(shows("press a key or a pad chord"));
    const auto airs = [](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = text.find("air_"); at != std::string::npos;
             at = text.find("air_", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(airs(command_file_text()), airs(file));  // air_bind_2 alone
    expect_no_script_errors();
}

}  // namespace
}  // namespace rakoda
