#pragma once
// Plays a scenario through the real plugin library: the stand-in host loads it from a laid-out
// game folder, the simulated game answers its natives and holds the vehicles, and the installed
// menu script runs every host frame, reading the real state block and writing the command file.

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "file_steps.h"
#include "ride_plot.h"
#include "scenario.h"
#include "sim/game/sim_game.h"
#include "sim/host/game_folder.h"
#include "sim/host/menu_script_host.h"
#include "sim/host/plugin_library.h"
#include "sim/host/stand_in_host.h"
#include "sim/os/desktop.h"

namespace vornsim {

inline constexpr double kFrameSeconds = 1.0 / 60.0;

// "F1" to "F24", "Esc", "Enter", "Space", "Tab", "Shift", "Ctrl", "Alt", the arrows, a letter
// or a digit; raises ScenarioError for anything else.
int virtual_key(const ScenarioStep& step, const std::string& name);

class ScenarioRunner {
  public:
    // `quiet` leaves the plugin's status lines out of the echoed host log.
    ScenarioRunner(const std::filesystem::path& plugin_file, const std::filesystem::path& data_dir,
                   std::ostream& out, bool quiet = false);
    ~ScenarioRunner();
    ScenarioRunner(const ScenarioRunner&) = delete;
    ScenarioRunner& operator=(const ScenarioRunner&) = delete;

    // Raises ScenarioError for a step it cannot play.
    void run(const std::vector<ScenarioStep>& steps);
    // The plugin's data folder in the laid-out game folder (profiles, presets, bindings).
    std::filesystem::path data_folder() const { return folder_->data(); }

  private:
    void play(const ScenarioStep& step);
    void start_plugin(int line);
    void stop_plugin();
    // What the plugin may patch in the game: its import slots and its window's procedure.
    std::map<std::string, std::uintptr_t> game_hooks() const;
    // Raises ScenarioError when the unloaded plugin left a patched slot or procedure behind.
    void check_unloaded(int line) const;
    void restart_game();
    void ticks(int count, double dt);
    void advance_clock(double dt);
    void send_ui(const ScenarioStep& step);
    // The player's hands on the desktop (scenario_input_steps.cpp).
    void press_key(const ScenarioStep& step);
    void play_input(const ScenarioStep& step);
    void print_input();
    // The menu (scenario_menu_steps.cpp).
    void click(const ScenarioStep& step);
    void turn_wheel(const ScenarioStep& step);
    void set_surface(const ScenarioStep& step);
    void print_menu(const ScenarioStep& step);
    // One host frame: the game's frame, the plugin's tick, then the menu script's frame.
    void host_frame(double dt);
    void print_state();
    void print(const ScenarioStep& step);
    void draw(const ScenarioStep& step);
    // The plugin's new log lines, then the menu runtime's new errors.
    void print_new_log();
    VehicleRef vehicle(const ScenarioStep& step, std::size_t word) const;
    FilePlaces file_places() const;
    // Damage under the plugin (fault_steps.cpp); false for another verb.
    bool play_fault_step(const ScenarioStep& step);
    std::uint64_t object_address(const ScenarioStep& step, std::size_t word) const;
    // The air suspension's steps (ride_steps.cpp); false for another verb.
    bool play_ride_step(const ScenarioStep& step);
    void record_ride();
    void note_ride_event(const ScenarioStep& step);
    void plot_ride(const ScenarioStep& step);
    void write_picture(const ScenarioStep& step, const std::filesystem::path& file,
                       const std::string& svg_text);
    void print_loftra(const ScenarioStep& step);

    std::ostream& out_;
    bool quiet_;
    std::filesystem::path temp_;
    std::unique_ptr<GameFolder> folder_;
    StandInHost host_;
    std::unique_ptr<SimGame> game_;
    std::unique_ptr<PluginLibrary> plugin_;
    std::unique_ptr<MenuScriptHost> menu_;
    std::map<std::string, std::uintptr_t> hooks_before_plugin_;
    os::HWND other_window_ = nullptr;  // another program's window, once one came to the front
    struct NamedVehicle {
        VehicleRef ref;
        VehicleDesign design;
    };
    std::map<std::string, NamedVehicle> vehicles_;
    // What the game held of each vehicle at every tick since its last plot.
    struct Ride {
        VehicleReport built;
        std::vector<RideSample> samples;
        std::vector<RideEvent> events;
        int unread_ticks = 0;  // left out: a wheel lay on a page the scenario made unreadable
    };
    std::map<std::string, Ride> rides_;
    double ride_time_ = 0.0;
    std::vector<PresetMark> stored_presets(const VehicleDesign& design) const;
    std::size_t log_printed_ = 0;
    std::size_t menu_errors_printed_ = 0;
    double clock_remainder_ms_ = 0.0;
};

}  // namespace vornsim
