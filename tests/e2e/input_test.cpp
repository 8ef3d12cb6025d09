// Input through the built library: the bindings file at start-up, the guard on the simulated
// game's imports and window, a bound key moving the car, and everything put back at shutdown.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "sim/game/sim_game.h"
#include "sim/host/game_folder.h"
#include "sim/host/menu_script_host.h"
#include "sim/host/plugin_library.h"
#include "sim/host/stand_in_host.h"
#include "sim/os/desktop.h"
#include "sim/os/user32.h"

namespace {

namespace fs = std::filesystem;
namespace os = vornsim::os;

// Windows virtual-key codes. 0x70 is 112, the number the bindings files below give as key_1.
constexpr int kF1 = 0x70;
constexpr int kF6 = 0x75;
constexpr const char* kCoverageLine = "Rakoda host input guard import coverage=255";

// A missing file reads as an empty string, so a match with non-empty text also shows that the file
// exists.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of its statement, so the text is on disk before the
// plugin starts.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// SetUp prepares the folder and the game but does not load the plugin, so each test can write its
// settings files first and then call start().
class InputThroughTheLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = vornsim::make_temp_directory("rakoda-e2e-input");
        folder_ = std::make_unique<vornsim::GameFolder>(temp_, RAKODA_PLUGIN_FILE, RAKODA_DATA_DIR);
        game_ = std::make_unique<vornsim::SimGame>(host_);
        // Taken before the plugin is loaded, as the baseline that shutdown has to restore.
        originals_ = slots();
    }
    void TearDown() override {
        // Comes before the game is destroyed, so the plugin can put back the import slots and the
        // window procedure while they still exist.
        stop();
        game_.reset();
        fs::remove_all(temp_);
    }
    // The menu script is loaded only after init has returned 0. A failed ASSERT leaves this
    // function, not the test that called it.
    void start() {
        plugin_ = std::make_unique<vornsim::PluginLibrary>(folder_->plugin_file());
        vornsim::abi::PluginInfo info{};
        ASSERT_EQ(plugin_->init(host_.api(), &info), 0);
        menu_ = std::make_unique<vornsim::MenuScriptHost>(folder_->scripts(), nullptr);
        ASSERT_TRUE(menu_->load());
    }
    // Does nothing without a loaded plugin, so a test may call it and TearDown may call it again.
    // Shutdown has to run while the library is still loaded.
    void stop() {
        if (!plugin_) return;
        plugin_->shutdown(host_.api());
        menu_.reset();
        plugin_.reset();
    }
    void send(const char* name) {
        ASSERT_TRUE(menu_->send(name));
        // The command is handed over by the script; this tick lets the plugin act on it before the
        // test reads any state.
        host_.tick(0.02);
    }
    // Reads what each import slot holds now, keyed by import, so two calls can be compared to see
    // whether anything was hooked in between.
    std::map<std::string, std::uintptr_t> slots() {
        std::map<std::string, std::uintptr_t> contents;
        for (const auto& [key, slot] : game_->import_slots())
            contents[key] = game_->input().slot_content(key);
        return contents;
    }
    std::uintptr_t window_procedure() {
        return static_cast<std::uintptr_t>(
            os::user32::GetWindowLongPtrW(game_->input().window(), os::user32::GWLP_WNDPROC));
    }
    // Sends one press and one release, then runs a game frame to collect them: 2 means both
    // messages got through, 0 that both were held back.
    std::size_t f6_messages_reaching_the_game() {
        game_->input().clear_saw();
        os::press_key(kF6);
        os::release_key(kF6);
        game_->input().frame();
        std::size_t n = 0;
        for (const auto& [message, key] : game_->input().saw().key_messages) n += key == kF6;
        return n;
    }
    fs::path bindings_file() const { return folder_->data() / "airlift" / "bindings.ini"; }

    fs::path temp_;
    vornsim::StandInHost host_;
    std::unique_ptr<vornsim::GameFolder> folder_;
    std::unique_ptr<vornsim::SimGame> game_;
    std::unique_ptr<vornsim::PluginLibrary> plugin_;
    std::unique_ptr<vornsim::MenuScriptHost> menu_;
    std::map<std::string, std::uintptr_t> originals_;
};

// Only the schema number is wrong. key_1=112 would bind F1 if it were accepted, so the 0 read back
// shows that the whole file was refused, while the guard is still installed.
TEST_F(InputThroughTheLibrary, AMalformedBindingsFileLeavesEveryKeyUnboundAndTheFileAlone) {
    const std::string text = "schema=2\nkey_1=112\nmod_1=0\nkey_2=0\nmod_2=0\nkey_3=0\nmod_3=0\n";
    write_file(bindings_file(), text);
    start();
    EXPECT_EQ(host_.count(3, "Invalid Loftra bindings schema"), 1u);
    EXPECT_EQ(host_.count(2, kCoverageLine), 1u);
    EXPECT_EQ(menu_->state_field("preset_keys[1].key"), "0");
    EXPECT_EQ(read_file(bindings_file()), text);
}

TEST_F(InputThroughTheLibrary, ADamagedChordFileIsReportedOnceAndLeftAsItWas) {
    const std::string keys = "schema=1\nkey_1=112\nmod_1=0\nkey_2=0\nmod_2=0\nkey_3=0\nmod_3=0\n";
    // The three full pairs match those the next test loads successfully; the extra hold_4 line is
    // what makes this file invalid.
    const std::string chords =
        "schema=1\nhold_1=256\npress_1=4096\nhold_2=0\npress_2=0\n"
        "hold_3=0\npress_3=0\nhold_4=0\n";
    write_file(bindings_file(), keys);
    write_file(folder_->data() / "airlift" / "pad_chords.ini", chords);
    start();
    // Three seconds of ticks give a repeated report the chance to show up; the count must still be
    // 1.
    for (int i = 0; i < 30; ++i) host_.tick(0.1);
    EXPECT_EQ(host_.count(3,
                          "Rakoda Loftra pad chord file pad_chords.ini cannot be read: Invalid "
                          "Loftra pad chords schema; every pad chord is unbound until one is bound "
                          "again."),
              1u);
    // The key bindings load even though the chord file was refused.
    EXPECT_EQ(menu_->state_field("preset_keys[1].key"), "112");
    stop();
    // Compared after stop(), so a write during shutdown would be caught too.
    EXPECT_EQ(read_file(folder_->data() / "airlift" / "pad_chords.ini"), chords);
    EXPECT_EQ(read_file(bindings_file()), keys);
}

// Shut down and started again without an unload, as a host may: the menu's note about the
// damaged file goes with it, and the mended file's chords are bound.
TEST_F(InputThroughTheLibrary, AChordFileMendedBeforeTheNextStartIsBoundThere) {
    const fs::path file = folder_->data() / "airlift" / "pad_chords.ini";
    // Slots 2 and 3 are absent, and the complete pair for slot 1 is not taken either: its hold
    // reads 0 below.
    write_file(file, "schema=1\nhold_1=256\npress_1=4096\n");
    start();
    EXPECT_EQ(menu_->state_field("chords_unreadable"), "true");
    EXPECT_EQ(menu_->state_field("preset_keys[1].hold"), "0");
    // Calls shutdown directly because stop() would also unload the library, and this test needs
    // the same loaded copy to be initialised twice.
    plugin_->shutdown(host_.api());
    write_file(file,
               "schema=1\nhold_1=256\npress_1=4096\nhold_2=0\npress_2=0\nhold_3=0\n"
               "press_3=0\n");
    vornsim::abi::PluginInfo info{};
    ASSERT_EQ(plugin_->init(host_.api(), &info), 0);
    menu_ = std::make_unique<vornsim::MenuScriptHost>(folder_->scripts(), nullptr);
    ASSERT_TRUE(menu_->load());
    EXPECT_EQ(menu_->state_field("chords_unreadable"), "false");
    EXPECT_EQ(menu_->state_field("preset_keys[1].hold"), "256");
    EXPECT_EQ(menu_->state_field("preset_keys[1].press"), "4096");
}

TEST_F(InputThroughTheLibrary, TheGuardHoldsTheGameAndIsGoneAfterShutdownAndUnload) {
    write_file(bindings_file(),
               "schema=1\nkey_1=112\nmod_1=0\nkey_2=0\nmod_2=0\nkey_3=0\nmod_3=0\n");
    // Must be read before start(), which replaces the procedure.
    const std::uintptr_t game_procedure = window_procedure();
    start();
    EXPECT_EQ(menu_->state_field("preset_keys[1].key"), "112");
    EXPECT_EQ(menu_->state_field("pointer.guard_complete"), "true");
    EXPECT_NE(window_procedure(), game_procedure);
    // One changed slot is enough to pass here; guard_complete above speaks for the whole set.
    EXPECT_NE(slots(), originals_);
    EXPECT_EQ(f6_messages_reaching_the_game(), 0u);

    // A bound key moves the car to its stored preset.
    const auto car = game_->create_vehicle();
    game_->enter_vehicle(car);
    // One second of host time lets the plugin pick up the car before a command is sent for it.
    host_.tick(0.5);
    host_.tick(0.5);
    send("air_save_1");
    // Fatal on failure, because the F1 press below needs a stored preset to move to.
    ASSERT_EQ(menu_->state_field("status"), "Loftra preset 1 saved.");
    os::press_key(kF1);
    // Ticks while F1 is down, so the plugin can see the press before the release.
    host_.tick(0.02);
    os::release_key(kF1);
    EXPECT_EQ(menu_->state_field("status"), "Moving to Loftra preset 1.");

    // Opening the menu makes the plugin hold the input, so the shutdown below has to let go of it
    // as well.
    send("ui_open");
    EXPECT_EQ(menu_->state_field("input_held"), "true");

    stop();
    EXPECT_EQ(slots(), originals_);
    EXPECT_EQ(window_procedure(), game_procedure);
    EXPECT_EQ(f6_messages_reaching_the_game(), 2u);
    // RTLD_NOLOAD returns a handle only for a library that is already loaded, so null proves the
    // unload.
    EXPECT_EQ(dlopen(fs::path(folder_->plugin_file()).c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);

    // A second start hooks everything again.
    host_.clear_log();
    start();
    // The log was cleared before this start, so the single line counted belongs to it.
    EXPECT_EQ(host_.count(2, kCoverageLine), 1u);
    EXPECT_NE(window_procedure(), game_procedure);
    EXPECT_EQ(f6_messages_reaching_the_game(), 0u);
}

}  // namespace
