// The built plugin following the player's vehicle in the simulated game, driven by the menu
// client through the command file as a user would.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "sim/game/geometry_report.h"
#include "sim/game/native_hashes.h"
#include "sim/game/sim_game.h"
#include "sim/host/game_folder.h"
#include "sim/host/menu_script_host.h"
#include "sim/host/plugin_library.h"
#include "sim/host/stand_in_host.h"

namespace {

namespace fs = std::filesystem;

// SetUp leaves the plugin running and the menu loaded, so a test starts in the middle of a
// session. A test that shuts the plugin down has to call start() again, because TearDown shuts it
// down once more.
class VehicleTracking : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = vornsim::make_temp_directory("rakoda-e2e-tracking");
        folder_ = std::make_unique<vornsim::GameFolder>(temp_, RAKODA_PLUGIN_FILE, RAKODA_DATA_DIR);
        plugin_ = std::make_unique<vornsim::PluginLibrary>(folder_->plugin_file());
        game_ = std::make_unique<vornsim::SimGame>(host_);
        menu_ = std::make_unique<vornsim::MenuScriptHost>(folder_->scripts(), nullptr);
        start();
    }
    void TearDown() override {
        // Shutdown runs while the simulated game still exists, and the library is let go only
        // after that.
        plugin_->shutdown(host_.api());
        game_.reset();
        plugin_.reset();
        fs::remove_all(temp_);
    }

    // Serves SetUp as well as a restart within a test. A failed ASSERT here returns from this
    // helper only, so a test calling it directly would carry on.
    void start() {
        vornsim::abi::PluginInfo info{};
        ASSERT_EQ(plugin_->init(host_.api(), &info), 0);
        ASSERT_TRUE(menu_->load());
    }
    void heavy_tick() { host_.tick(0.5); }
    // The poll picks the command up and the same tick runs it.
    void send(const char* name) {
        ASSERT_TRUE(menu_->send(name));
        host_.tick(0.02);
    }
    // The block gives the generation as hexadecimal text, hence base 16; std::stoull throws if the
    // text holds no number.
    std::uint64_t generation() const {
        return std::stoull(menu_->state_field("generation"), nullptr, 16);
    }
    // Status lines logged since `from` that carry `field`.
    std::size_t status_lines_with(const std::string& field, std::size_t from = 0) const {
        // The spaces around the field make the match exact: "front_height_mm=5" does not count a
        // line with front_height_mm=50. A field that ends its line is not counted either. Pass the
        // log's size as `from` to leave out earlier lines; an index taken before clear_log() no
        // longer fits.
        std::size_t n = 0;
        for (std::size_t i = from; i < host_.log().size(); ++i) {
            const auto& line = host_.log()[i];
            if (line.level == 2 && line.text.rfind("Rakoda model=", 0) == 0 &&
                line.text.find(" " + field + " ") != std::string::npos)
                ++n;
        }
        return n;
    }
    // Makes a new car on every call, so a test that gets back into the same car must keep the
    // returned reference and use game_->enter_vehicle(). The tick lets the plugin notice the car
    // before the test goes on.
    vornsim::VehicleRef enter(const vornsim::VehicleDesign& design = {}) {
        const vornsim::VehicleRef car = game_->create_vehicle(design);
        game_->enter_vehicle(car);
        heavy_tick();
        return car;
    }

    // Declared first and so destroyed last, because game_ is built on it.
    vornsim::StandInHost host_;
    fs::path temp_;
    std::unique_ptr<vornsim::GameFolder> folder_;
    std::unique_ptr<vornsim::PluginLibrary> plugin_;
    std::unique_ptr<vornsim::SimGame> game_;
    std::unique_ptr<vornsim::MenuScriptHost> menu_;
};

TEST_F(VehicleTracking, AProfileOutOfBoundsIsRetriedAndNothingIsWritten) {
    const vornsim::VehicleRef car = game_->create_vehicle({0xff, "AB 12", 4});
    // Taken before the player gets in, so the comparison at the end would show any write by the
    // plugin, in either session.
    const std::string untouched = to_text(game_->report(car));
    game_->enter_vehicle(car);
    heavy_tick();
    send("save");  // the game's own stance, stored through the plugin
    const fs::path profiles = folder_->data() / "profiles";
    // Exactly one profile must exist, or the first directory entry below might be some other file.
    ASSERT_EQ(std::distance(fs::directory_iterator(profiles), {}), 1);
    const fs::path file = fs::directory_iterator(profiles)->path();

    // The file is edited between two sessions, so the new value can reach the plugin only by being
    // read from disk.
    plugin_->shutdown(host_.api());
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t at = text.find("front_height_mm=0\n");
    ASSERT_NE(at, std::string::npos);
    // 18 is the length of "front_height_mm=0\n" with its newline. The new value, 250, lies outside
    // the -200..200 mm that the profile reader accepts.
    text.replace(at, 18, "front_height_mm=250\n");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    host_.clear_log();
    start();

    // Four ticks give the read several chances to be retried, yet each message below is expected
    // once: retries do not fill the log.
    for (int i = 0; i < 4; ++i) heavy_tick();
    EXPECT_EQ(host_.count(4,
                          "Rakoda profile not loaded: Profile axle adjustment outside "
                          "-200..200 mm"),
              1u);
    EXPECT_EQ(host_.count(3, "Profile read pending; retrying automatically"), 1u);
    EXPECT_EQ(menu_->state_field("status"), "Waiting for vehicle geometry...");
    EXPECT_EQ(to_text(game_->report(car)), untouched);
}

TEST_F(VehicleTracking, TheGameIsToldOnceForEachChangedSetting) {
    enter();
    // Counted after getting in, so calls made while the car was being taken over do not matter.
    const std::size_t calls = host_.native_calls(vornsim::native_hash::kVehicleChanged);
    send("front_height_up");
    EXPECT_EQ(host_.native_calls(vornsim::native_hash::kVehicleChanged), calls + 1);
    heavy_tick();
    send("front_height_reset");
    EXPECT_EQ(host_.native_calls(vornsim::native_hash::kVehicleChanged), calls + 2);
    send("front_height_reset");  // the same setting again
    // Gives a late notification time to arrive before the count is checked again.
    heavy_tick();
    EXPECT_EQ(host_.native_calls(vornsim::native_hash::kVehicleChanged), calls + 2);
}

TEST_F(VehicleTracking, ARebuiltVehicleUnderTheSamePlateCountsAsNew) {
    const vornsim::VehicleDesign design{0xff, "AB 12", 4};
    const vornsim::VehicleRef car = enter(design);
    send("front_height_up");
    game_->leave_vehicle();
    heavy_tick();  // parked with its front height of 5
    game_->reuse_reference(car, design);
    // Read after the rebuild, so it describes the new car before the plugin has touched it.
    const std::string fresh = to_text(game_->report(car));
    // Status lines from the first car also show a front height of 5, so only lines from here on
    // may count.
    const std::size_t from = host_.log().size();
    game_->enter_vehicle(car);
    heavy_tick();
    EXPECT_EQ(status_lines_with("front_height_mm=0", from), 1u);
    EXPECT_EQ(status_lines_with("front_height_mm=5", from), 0u);
    EXPECT_EQ(to_text(game_->report(car)), fresh);
}

TEST_F(VehicleTracking, ACharacterSwitchReleasesAndTakesTheCarBackInOneTick) {
    const vornsim::VehicleRef car = enter();
    send("front_height_up");
    // The release and the taking back each raise the generation, so at least +2 shows that both
    // happened, although only one tick runs after the switch.
    const std::uint64_t before = generation();
    const std::size_t from = host_.log().size();
    game_->switch_character();
    game_->enter_vehicle(car);
    heavy_tick();
    EXPECT_GE(generation(), before + 2);
    // Taken back from the parked list: the unsaved change is still there.
    EXPECT_EQ(status_lines_with("front_height_mm=5", from), 1u);
}

}  // namespace
