// vorn-sim's menu steps through the built plugin: F6, a click on a button found by its label in
// the last frame, the wheel, and the picture of the menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "default_scenario.h"
#include "scenario.h"
#include "scenario_runner.h"
#include "sim/host/game_folder.h"
#include "support/scenario_play.h"

namespace {

namespace fs = std::filesystem;

using rakoda::test::play_scenario;

TEST(VornSimMenu, ClicksByLabelChangeTheCarAndThePictureShowsIt) {
    const fs::path temp = vornsim::make_temp_directory("rakoda-e2e-vorn-menu");
    const fs::path picture = temp / "pictures" / "menu.svg";
    const std::string out = play_scenario(
        "vehicle car plate=\"M 1\"\nenter car\nwait 1\npress F6\n"
        "click \"Front height +\" times=2\nclick \"Loftra\"\nwheel -2\n"
        "click \"Stance\"\nprint menu " +
        picture.string() + "\nprint state\npress F6\n");
    EXPECT_NE(out.find("  front: height 10 mm"), std::string::npos) << out;
    std::ifstream in(picture, std::ios::binary);
    const std::string svg(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find(">+10 mm</text>"), std::string::npos);
    EXPECT_NE(svg.find(">Vehicle: model 0x1e2d3c4b, plate M 1</text>"), std::string::npos);
    fs::remove_all(temp);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tours write their pictures below out/ of the current folder.
struct InFolder {
    fs::path before = fs::current_path();
    explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(before); }
};

// Every change the default tour makes is a click on the shipped menu, and its pictures show
// the menu at the start, after the stance changes and on the Loftra page during the glide.
TEST(VornSimMenu, TheDefaultTourIsPlayedThroughTheMenu) {
    for (const vornsim::ScenarioStep& step : vornsim::parse_scenario(vornsim::kDefaultScenario))
        EXPECT_NE(step.verb, "ui") << "line " << step.line << ": " << step.text;
    const fs::path temp = vornsim::make_temp_directory("rakoda-e2e-tour");
    std::string out;
    {
        const InFolder in_temp(temp);
        out = play_scenario(vornsim::kDefaultScenario);
    }
    EXPECT_NE(out.find("front_height_mm=-30\nrear_height_mm=-30\nfront_track_width_mm=100\n"),
              std::string::npos);
    EXPECT_NE(out.find("[2] Rakoda applied profile saved"), std::string::npos);
    EXPECT_NE(out.find("ride height -60.0 mm front, -40.0 mm rear"), std::string::npos);
    const std::pair<const char*, const char*> pictures[] = {
        {"menu-start.svg", ">Settings applied.</text>"},
        {"menu-stance.svg", ">+100 mm</text>"},
        {"menu-loftra.svg", ">Move</text>"},  // the status names the move, once
    };
    for (const auto& [file, text] : pictures) {
        const std::string svg = read_text(temp / "out" / file);
        EXPECT_NE(svg.find(text), std::string::npos) << file;
        EXPECT_NE(svg.find(">Vehicle: model 0x2b5f, plate RKD 01</text>"), std::string::npos)
            << file;
    }
    fs::remove_all(temp);
}

// A damaged profile through the built plugin and the shipped menu: the menu names it, shows the
// presets on disk as stored, and a single click on Erase deletes nothing; the second one does.
TEST(VornSimMenu, ADamagedProfileIsNamedAndOnlyASecondEraseClickDeletes) {
    const fs::path temp = vornsim::make_temp_directory("rakoda-e2e-damaged-menu");
    const std::string menu = (temp / "menu.svg").string();
    const std::string out = play_scenario(
        "vehicle car model=0x2b5f plate=\"rkd 01\"\nenter car\nwait 1\n"
        "ui front_height_down times=4\nui air_save_2\nui save\nwait 1\n"
        "file text profile:car \"schema=4\\nmodel=0000000000002b5f\\n\"\nrestart\nwait 1\n"
        "press F6\nclick \"Loftra\"\nprint menu " + menu + "\n"
        "click \"Profile\"\nclick \"Erase\"\nwait 1\nprint files airlift\n"
        "click \"Erase\"\nwait 1\nprint files airlift\nprint state\n");
    const std::string svg = read_text(menu);
    for (const char* text : {">This car's profile cannot be read; the host log names the file and "
                             "why.</text>",
                             ">Front: height -20 mm, camber 0.0°, track width 0 mm</text>"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
    const std::size_t kept = out.find("files in airlift: 2");
    ASSERT_NE(kept, std::string::npos) << out;
    EXPECT_NE(out.find("files in airlift: 0", kept), std::string::npos) << out;
    EXPECT_NE(out.find("status: Profile deleted; settings reset."), std::string::npos) << out;
    fs::remove_all(temp);
}

// Each picture of the menu pictures tour shows what it is about; the car-change and bike pictures
// show no notice or status left from the car before.
TEST(VornSimMenu, TheMenuPicturesTourDrawsWhatEachPictureIsAbout) {
    const fs::path temp = vornsim::make_temp_directory("rakoda-e2e-menu-pictures");
    std::string out;
    {
        const InFolder in_temp(temp);
        out = play_scenario(read_text(fs::path(RAKODA_SCENARIOS_DIR) / "menu-pictures.txt"));
    }
    const std::pair<const char*, const char*> pictures[] = {
        {"menu-presets.svg", ">Nothing stored yet: Save keeps the current stance here.</text>"},
        {"menu-limit.svg", ">Front ride height is at its lowest, -200 mm.</text>"},
        {"menu-limit.svg", ">not saved</text>"},
        {"menu-closed-unsaved.svg",
         ">Rakoda: this car's stance is not saved. F6, then Save, keeps it."},
        {"menu-no-plate.svg", ">This car has no readable number plate, so it can have no profile."},
        {"menu-damaged.svg",
         ">Mend the file, or Erase on the Profile page (its Loftra presets go too)."},
        {"menu-erase.svg", ">Again within 4 s deletes the profile and Loftra presets.</text>"},
        {"menu-chord-file.svg",
         ">The chord file pad_chords.ini could not be read; the host log says why.</text>"},
    };
    for (const auto& [file, text] : pictures)
        EXPECT_NE(read_text(temp / "out" / file).find(text), std::string::npos) << file;
    const std::string changed = read_text(temp / "out" / "menu-car-changed.svg");
    EXPECT_NE(changed.find(">Vehicle: model 0x2b5f, plate RKD 01</text>"), std::string::npos);
    EXPECT_EQ(changed.find("Get into a four-wheel vehicle first."), std::string::npos);
    // the bike after the car's change of setting: the car's status is not the bike's
    const std::string bike = read_text(temp / "out" / "menu-bike.svg");
    EXPECT_NE(bike.find(">Get into a four-wheel vehicle to change its stance.</text>"),
              std::string::npos);
    EXPECT_EQ(bike.find(">Setting updated.</text>"), std::string::npos);
    EXPECT_NE(out.find("files in airlift: 3"), std::string::npos) << out;  // one Erase click
    const std::string unread = "Rakoda Loftra pad chord file pad_chords.ini cannot be read";
    const std::size_t logged = out.find(unread);
    ASSERT_NE(logged, std::string::npos) << out;
    EXPECT_EQ(out.find(unread, logged + 1), std::string::npos) << out;  // once
    EXPECT_NE(out.find("--- airlift/pad_chords.ini\nschema=1\nhold_1=3\n", logged),
              std::string::npos)
        << out;
    // the same menu at 720p, 1080p and 4K: never below 1.0, 1.0 at 1080 lines, twice at 4K
    const std::pair<const char*, const char*> sizes[] = {
        {"menu-720p.svg", "width=\"1280\" height=\"720\""},
        {"menu-1080p.svg", "width=\"1920\" height=\"1080\""},
        {"menu-4k.svg", "width=\"3840\" height=\"2160\""}};
    for (const auto& [file, size] : sizes) {
        const std::string svg = read_text(temp / "out" / file);
        EXPECT_NE(svg.find(size), std::string::npos) << file;
        const bool big = std::string(file) == "menu-4k.svg";
        EXPECT_NE(svg.find(big ? "font-size=\"30.0\"" : "font-size=\"15.0\""), std::string::npos)
            << file;
        EXPECT_EQ(svg.find(big ? "font-size=\"15.0\"" : "font-size=\"30.0\""), std::string::npos)
            << file;
    }
    fs::remove_all(temp);
}

// The keyboard tour and the pad tour each drive the whole menu with one hand and no mouse: the
// stance on both axles, the profile saved, a Loftra preset saved and applied, the automatic mode
// switched on, the menu closed; each draws the focus on two pages.
TEST(VornSimMenu, TheKeyboardAndPadToursReachEverythingWithoutTheMouse) {
    struct Tour {
        const char* file;
        const char* pictures[2];
        std::vector<std::string> not_used;
    };
    const Tour tours[] = {
        {"menu-keyboard.txt", {"menu-keys-stance.svg", "menu-keys-loftra.svg"}, {"pad"}},
        {"menu-pad.txt",
         {"menu-pad-stance.svg", "menu-pad-loftra.svg"},
         {"press", "hold", "release"}},
    };
    for (const Tour& tour : tours) {
        SCOPED_TRACE(tour.file);
        const std::string scenario = read_text(fs::path(RAKODA_SCENARIOS_DIR) / tour.file);
        std::vector<std::string> not_used = tour.not_used;
        for (const char* verb : {"ui", "click", "mouse", "wheel"}) not_used.push_back(verb);
        for (const vornsim::ScenarioStep& step : vornsim::parse_scenario(scenario))
            EXPECT_EQ(std::count(not_used.begin(), not_used.end(), step.verb), 0)
                << "line " << step.line << ": " << step.text;
        const fs::path temp = vornsim::make_temp_directory("rakoda-e2e-hands");
        std::string out;
        {
            const InFolder in_temp(temp);
            out = play_scenario(scenario);
        }
        for (const char* text :
             {"front_height_mm=-20\nrear_height_mm=-20\n", "front_camber_tenths=-35\n",
              "rear_camber_tenths=-35\n", "front_wheel_diameter_percent=105\n",
              "rear_wheel_diameter_percent=105\n", "front_wheel_width_percent=110\n",
              "rear_wheel_width_percent=110\n", "automatic=1\n", "preset 1: front -20 mm",
              "stored presets 1 2, last preset 1", "status: Loftra settings saved."})
            EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
        EXPECT_EQ(out.find("input-held"), std::string::npos) << "the menu was left open";
        if (std::string(tour.file) == "menu-pad.txt") {
            // B closed the menu and stays hidden from the game until let go and pressed again
            const std::size_t hidden = out.find(
                "the game reads as held nothing; the cursor at "
                "-160,-90; pad 0 none\n");
            ASSERT_NE(hidden, std::string::npos) << out;
            EXPECT_NE(out.find("; pad 0 B\n", hidden), std::string::npos) << out;
        }
        for (const char* picture : tour.pictures)
            EXPECT_NE(read_text(temp / "out" / picture).find("stroke=\"#ffe066\""),
                      std::string::npos)
                << picture << " shows no focus";
        fs::remove_all(temp);
    }
}

// The pad presets tour: with a pad alone, two presets saved and a chord bound to each through
// the menu (B pressed while RB is held is the second one's, no cancel), the menu closed, and each
// preset reached by its chord while the car drives, the ride drawn.
TEST(VornSimMenu, ThePadPresetsTourAppliesEachPresetByItsChordWhileDriving) {
    const std::string scenario = read_text(fs::path(RAKODA_SCENARIOS_DIR) / "pad-presets.txt");
    for (const vornsim::ScenarioStep& step : vornsim::parse_scenario(scenario))
        for (const char* verb : {"ui", "click", "mouse", "wheel", "press", "hold", "release"})
            EXPECT_NE(step.verb, verb) << "line " << step.line << ": " << step.text;
    const fs::path temp = vornsim::make_temp_directory("rakoda-e2e-pad-presets");
    std::string out;
    {
        const InFolder in_temp(temp);
        out = play_scenario(scenario);
    }
    const std::size_t low = out.find(
        "loftra of car: engine on, 40.0 km/h; ride height -50.0 mm front, -50.0 mm rear\n");
    ASSERT_NE(low, std::string::npos) << out;
    EXPECT_NE(out.find(
                  "loftra of car: engine on, 40.0 km/h; ride height +50.0 mm front, +50.0 mm rear\n",
                  low),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("menu: stored presets 1 2, last preset 2"), std::string::npos) << out;
    EXPECT_NE(out.find("plot of car ("), std::string::npos) << out;
    EXPECT_NE(read_text(temp / "out" / "pad-presets.svg").find("<polyline"), std::string::npos);
    const std::pair<const char*, const char*> pictures[] = {
        {"menu-pad-chord-capture.svg", ">press a key or a pad chord</text>"},
        {"menu-pad-chords.svg", ">pad LB + D-pad Up</text>"},
        {"menu-pad-chords.svg", ">pad RB + B</text>"},
    };
    for (const auto& [file, text] : pictures)
        EXPECT_NE(read_text(temp / "out" / file).find(text), std::string::npos) << file << text;
    fs::remove_all(temp);
}

TEST(VornSimMenu, AClickOnALabelTheMenuDoesNotShowStopsTheScenario) {
    try {
        play_scenario("vehicle car\nenter car\nwait 1\npress F6\nclick \"Front height ++\"\n");
        FAIL() << "the scenario went on";
    } catch (const vornsim::ScenarioError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("scenario line 5: the menu shows no button \"Front height ++\"; it "
                            "shows: \"Close\" \"Stance\""),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\"Front height +\""), std::string::npos) << text;
    }
    // With the menu closed nothing is drawn, so nothing can be clicked.
    EXPECT_THROW(play_scenario("click \"Close\"\n"), vornsim::ScenarioError);
}

// The host reports a menu script Luau refuses, with Luau's message and line, and the plugin plays
// on without its menu.
TEST(VornSimMenu, AScriptLuauRefusesIsReportedAndThePluginGoesOn) {
    const fs::path data = vornsim::make_temp_directory("rakoda-e2e-refused-menu");
    fs::create_directories(data / "ui");
    std::ifstream in(fs::path(RAKODA_DATA_DIR) / "ui" / "rakoda.luau", std::ios::binary);
    const std::string shipped(std::istreambuf_iterator<char>(in), {});
    std::ofstream(data / "ui" / "rakoda.luau", std::ios::binary) << shipped << "local broken\n";
    const auto line = std::count(shipped.begin(), shipped.end(), '\n') + 1;
    std::ostringstream out;
    vornsim::ScenarioRunner runner(RAKODA_PLUGIN_FILE, data, out);
    runner.run(vornsim::parse_scenario("vehicle car\nenter car\nwait 1\nprint geometry car\n"));
    const std::string text = out.str();
    const std::size_t reported = text.find("host: the menu script: rakoda.luau:" +
                                           std::to_string(line) + ": Expected <eof>, got 'local'\n");
    ASSERT_NE(reported, std::string::npos) << text;
    EXPECT_NE(text.find("> print geometry car", reported), std::string::npos) << text;
    fs::remove_all(data);
}

}  // namespace
