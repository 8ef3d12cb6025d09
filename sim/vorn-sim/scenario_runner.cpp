/*
 * Plays a parsed scenario against a simulated game with the plugin loaded beside it, and writes
 * the steps, the log and the reports to one stream. The run starts the plugin, dispatches each
 * step by its verb, then stops the plugin and compares the game's hooks with those noted before it
 * was loaded. Steps that take game time go through ticks(), which moves the clock, runs a host
 * frame and records the ride. Vehicles are kept by name with their design, so later steps can find
 * them and a restart can rebuild them. The plugin has to be stopped before the game is torn down
 * or restarted.
 */
#include "scenario_runner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "file_steps.h"
#include "sim/os/clock.h"
#include "sim/os/desktop.h"
#include "sim/os/user32.h"
#include "stance_drawing.h"

namespace vornsim {

namespace fs = std::filesystem;

namespace {

// Two frames gather more than the 0.02 s after which the plugin reads the command file.
constexpr int kFramesPerUiCommand = 2;

// The whole text has to be a number: "1.5" passes, while "1.5x" stops after three characters and
// raises. What std::stod throws for text that is no number, or is out of range, ends in the same
// ScenarioError with the step's line.
double to_double(const ScenarioStep& step, const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
    throw ScenarioError(step.line, "not a number: " + text);
}

// Binary, so the bytes are printed as they are stored. A file that cannot be opened reads as
// empty.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fallback is returned untouched when the option is absent; a value that was given but is
// malformed raises instead of falling back.
float to_float(const ScenarioStep& step, const std::string& key, float fallback) {
    const auto it = step.options.find(key);
    return it == step.options.end() ? fallback : static_cast<float>(to_double(step, it->second));
}

std::uint32_t to_u32(const ScenarioStep& step, const std::string& key, std::uint32_t fallback) {
    const auto it = step.options.find(key);
    return it == step.options.end() ? fallback
                                    : static_cast<std::uint32_t>(whole_number(step, it->second));
}

// Radius, rim radius, width and rim width in metres, separated by commas.
std::array<float, 4> wheel_dimensions(const ScenarioStep& step, const std::string& key,
                                      const std::array<float, 4>& fallback) {
    // The four values are given together or not at all: without the option the design's own
    // dimensions stand, and "0.35,0.24" raises at the third value.
    const auto it = step.options.find(key);
    if (it == step.options.end()) return fallback;
    std::array<float, 4> out{};
    std::stringstream in(it->second);
    std::string part;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!std::getline(in, part, ','))
            throw ScenarioError(step.line, key + " needs radius,rim_radius,width,rim_width");
        out[i] = static_cast<float>(to_double(step, part));
    }
    return out;
}

WheelControllers wheel_controllers(const ScenarioStep& step, const std::string& name) {
    if (name == "tire_and_rim") return WheelControllers::tire_and_rim;
    if (name == "none") return WheelControllers::none;
    if (name == "two_tires") return WheelControllers::two_tires;
    if (name == "streaming") return WheelControllers::streaming;
    throw ScenarioError(step.line, "controllers are tire_and_rim, none, two_tires or streaming");
}

// Begins with the defaults of VehicleDesign and passes each one as the fallback of its option, so
// a step names only what differs.
VehicleDesign vehicle_design(const ScenarioStep& step) {
    VehicleDesign d;
    // Converted on its own because whole_number() returns an int, which cannot hold every 64-bit
    // model. Base 0 takes decimal as well as 0x hex.
    d.model =
        static_cast<std::uint64_t>(std::stoull(step.option("model", "0x1e2d3c4b"), nullptr, 0));
    d.plate = step.option("plate", d.plate);
    d.wheel_count = to_u32(step, "wheels", d.wheel_count);
    d.front_half_track_m = to_float(step, "front_half_track", d.front_half_track_m);
    d.rear_half_track_m = to_float(step, "rear_half_track", d.rear_half_track_m);
    d.camber_deg = to_float(step, "camber", d.camber_deg);
    d.toe_deg = to_float(step, "toe", d.toe_deg);
    d.basis_w = to_float(step, "basis_w", d.basis_w);
    d.height_offset_m = to_float(step, "height_offset", d.height_offset_m);
    d.id_upper_bits = to_u32(step, "id_bits", d.id_upper_bits);
    d.object_offset = to_u32(step, "offset", d.object_offset);
    d.placement_shuffle = to_u32(step, "shuffle", d.placement_shuffle);
    d.front_wheel = wheel_dimensions(step, "front_wheel", d.front_wheel);
    d.rear_wheel = wheel_dimensions(step, "rear_wheel", d.rear_wheel);
    d.controllers = wheel_controllers(step, step.option("controllers", "tire_and_rim"));
    // Checked before the design reaches the game: an offset of 32 passes, 40 leaves 8 and raises.
    if (d.object_offset % 16 != 0)
        throw ScenarioError(step.line, "offset must be a multiple of 16");
    if (d.id_upper_bits >= 1024) throw ScenarioError(step.line, "id_bits must be below 1024");
    return d;
}

// The line the plugin logs at every change of the tracked car: its ten settings and the
// backend's counters, some 500 characters.
bool is_status_line(const LogLine& line) {
    // rfind with position 0 can match only at the very start, so a line that merely mentions the
    // prefix further on is not a status line.
    return line.level == 2 && line.text.rfind("Rakoda model=", 0) == 0;
}

}  // namespace

// The folder comes first, because the menu host is given its scripts path. The plugin is not
// loaded here; run() does that once a leading "game" step has had its say.
ScenarioRunner::ScenarioRunner(const fs::path& plugin_file, const fs::path& data_dir,
                               std::ostream& out, bool quiet)
    : out_(out), quiet_(quiet), temp_(make_temp_directory("vorn-sim")) {
    folder_ = std::make_unique<GameFolder>(temp_, plugin_file, data_dir);
    game_ = std::make_unique<SimGame>(host_);
    // The host reads keys as they truly are; the plugin hides some from the game only.
    menu_ = std::make_unique<MenuScriptHost>(folder_->scripts(),
                                             [](int key) { return os::key_down(key); });
}

// Matters most when a step has thrown and run() never reached its end: the plugin is then still
// loaded and is shut down while the game it works on exists. After a full run stop_plugin() finds
// nothing to do. Failing to remove the folder is ignored, as a destructor must not throw.
ScenarioRunner::~ScenarioRunner() {
    stop_plugin();
    game_.reset();
    std::error_code ignored;
    fs::remove_all(temp_, ignored);
}

void ScenarioRunner::run(const std::vector<ScenarioStep>& steps) {
    // A "game" step counts only in first place, since it replaces the game before the plugin has
    // started. The iterator then moves past it, and play() raises on any later one.
    auto step = steps.begin();
    if (step != steps.end() && step->verb == "game") {
        out_ << "> " << step->text << '\n';
        SimGame::Options options;
        options.pe_offset = static_cast<std::uint32_t>(
            whole_number(*step, step->option("pe_offset", std::to_string(options.pe_offset))));
        game_.reset();  // its natives go before the new game answers them
        game_ = std::make_unique<SimGame>(host_, options);
        ++step;
    }
    start_plugin(0);
    for (; step != steps.end(); ++step) play(*step);
    stop_plugin();
    // The last step's line stands for the end of the scenario, or 0 when there were no steps.
    check_unloaded(steps.empty() ? 0 : steps.back().line);
    // Log lines are otherwise printed when a further step begins, so those written during the
    // shutdown need this last call.
    print_new_log();
}

// Does nothing when the plugin is already running. On failure plugin_ is empty again, so a later
// stop_plugin() does not call shutdown on a plugin that never finished its init.
void ScenarioRunner::start_plugin(int line) {
    if (plugin_) return;
    // Taken before the library is loaded, so that check_unloaded() has the untouched contents to
    // compare with.
    hooks_before_plugin_ = game_hooks();
    plugin_ = std::make_unique<PluginLibrary>(folder_->plugin_file());
    abi::PluginInfo info{};
    const std::int32_t code = plugin_->init(host_.api(), &info);
    if (code != 0) {
        plugin_.reset();
        throw ScenarioError(line, "plugin init returned " + std::to_string(code));
    }
    // The host runs the script the plugin has just installed; one that does not run is the
    // host's error to report, and the plugin goes on without its menu.
    menu_->load();
}

// Shutdown runs while the library is still loaded, because its code has to be there to run.
// Calling this twice does no harm: the second call finds plugin_ empty.
void ScenarioRunner::stop_plugin() {
    if (!plugin_) return;
    plugin_->shutdown(host_.api());
    plugin_.reset();  // unloads the library, as a host does
}

// Maps each import's name to what its slot holds now, and adds the window procedure. The result is
// empty while the game's image is absent, and the comparison then has nothing to go through.
std::map<std::string, std::uintptr_t> ScenarioRunner::game_hooks() const {
    std::map<std::string, std::uintptr_t> hooks;
    if (!game_->image_present()) return hooks;
    for (const auto& [name, slot] : game_->import_slots())
        hooks[name] = game_->input().slot_content(name);
    // The key is worded to fit the message in check_unloaded(): "the unloaded plugin left the
    // window procedure patched".
    hooks["the window procedure"] = static_cast<std::uintptr_t>(
        os::user32::GetWindowLongPtrW(game_->input().window(), os::user32::GWLP_WNDPROC));
    return hooks;
}

// Means something only once the plugin is gone, so it returns while one is loaded. Names that were
// not in the earlier snapshot are passed over, as there is nothing to compare them with.
void ScenarioRunner::check_unloaded(int line) const {
    if (plugin_) return;
    for (const auto& [name, content] : game_hooks()) {
        const auto it = hooks_before_plugin_.find(name);
        if (it != hooks_before_plugin_.end() && it->second != content)
            throw ScenarioError(line, "the unloaded plugin left " + name + " patched");
    }
}

// The clock moves before the frame, so the game and the plugin see the new time during it.
// ride_time_ already includes this tick when the ride is recorded. A count of zero or less does
// nothing.
void ScenarioRunner::ticks(int count, double dt) {
    for (int i = 0; i < count; ++i) {
        advance_clock(dt);
        host_frame(dt);
        ride_time_ += dt;
        record_ride();
    }
}

// The game's millisecond clock follows the ticks, so capture names and key timing move on.
void ScenarioRunner::advance_clock(double dt) {
    // The clock takes whole milliseconds, so the fraction is carried to the next tick. With a dt
    // of 0.0025 s the first tick advances 2 ms and keeps 0.5, and the second makes 3.0 and
    // advances 3. Dropping the fraction would let the clock fall behind the ticks.
    clock_remainder_ms_ += dt * 1000.0;
    const double whole = std::floor(clock_remainder_ms_);
    os::advance_ms(static_cast<std::uint64_t>(whole));
    clock_remainder_ms_ -= whole;
}

void ScenarioRunner::play(const ScenarioStep& step) {
    // Prints what the previous step caused before this step is echoed, so log lines stand under
    // the step they belong to.
    print_new_log();
    out_ << "> " << step.text << '\n';
    // Noted before the step runs any ticks of its own.
    note_ride_event(step);
    const std::string& verb = step.verb;
    if (verb == "vehicle") {
        const VehicleDesign design = vehicle_design(step);
        const std::string& name = step.word(0, "a name");
        // A name used again takes over the entry and starts a new ride. The report taken here,
        // before any tick, is the vehicle as built, against which later readings are compared.
        vehicles_[name] = {game_->create_vehicle(design), design};
        rides_[name] = Ride{game_->report(vehicles_[name].ref), {}, {}};
    } else if (verb == "game") {
        throw ScenarioError(step.line, "game must be the first step");
    } else if (verb == "enter") {
        game_->enter_vehicle(vehicle(step, 0));
    } else if (verb == "leave") {
        game_->leave_vehicle();
    } else if (verb == "switch-character") {
        game_->switch_character();
    } else if (verb == "delete") {
        game_->delete_vehicle(vehicle(step, 0));
    } else if (verb == "rebuild-wheels") {
        game_->rebuild_wheels(vehicle(step, 0));
    } else if (verb == "lowered") {
        game_->set_lowered_suspension(vehicle(step, 0), to_switch(step, step.word(1, "on or off")));
    } else if (verb == "mod-shop") {
        // The four sizes come in the same order as in the front_wheel and rear_wheel options.
        game_->resize_wheel(
            vehicle(step, 0),
            static_cast<std::size_t>(whole_number(step, step.word(1, "a wheel 0..3"))),
            {static_cast<float>(to_double(step, step.word(2, "a radius"))),
             static_cast<float>(to_double(step, step.word(3, "a rim radius"))),
             static_cast<float>(to_double(step, step.word(4, "a width"))),
             static_cast<float>(to_double(step, step.word(5, "a rim width")))});
    } else if (verb == "stream-in") {
        game_->finish_render_streaming(vehicle(step, 0));
    } else if (verb == "draw") {
        draw(step);
    } else if (verb == "stand-down") {
        game_->set_stand_down(to_switch(step, step.word(0, "on or off")));
    } else if (verb == "tick") {
        const int count = step.words.empty() ? 1 : whole_number(step, step.words[0]);
        ticks(count, to_double(step, step.option("dt", std::to_string(kFrameSeconds))));
    } else if (verb == "wait") {
        const double seconds = to_double(step, step.word(0, "seconds"));
        // Adding 0.5 rounds to the nearest whole tick instead of down: with frames of 0.02 s,
        // 0.075 s is 3.75 frames and gives 4 ticks, not 3.
        ticks(static_cast<int>(seconds / kFrameSeconds + 0.5), kFrameSeconds);
    } else if (verb == "ui") {
        send_ui(step);
    } else if (verb == "press") {
        press_key(step);
    } else if (verb == "click") {
        click(step);
    } else if (verb == "wheel") {
        turn_wheel(step);
    } else if (verb == "surface") {
        set_surface(step);
    } else if (verb == "hold" || verb == "release" || verb == "mouse" || verb == "pad" ||
               verb == "foreground" || verb == "recreate-window") {
        play_input(step);
    } else if (verb == "restart") {
        // The order matters: the hooks are checked while the old session still stands, the
        // vehicles are rebuilt with no plugin there to change them, and only then does the plugin
        // start and take a new snapshot.
        stop_plugin();
        check_unloaded(step.line);
        restart_game();
        start_plugin(step.line);
    } else if (verb == "file") {
        play_file_step(step, file_places());
    } else if (verb == "print") {
        print(step);
    } else if (play_ride_step(step) || play_fault_step(step)) {
    } else {
        // Reached only after the ride steps and the fault steps have both declined the verb.
        throw ScenarioError(step.line, "unknown step: " + verb);
    }
}

void ScenarioRunner::send_ui(const ScenarioStep& step) {
    if (!plugin_) throw ScenarioError(step.line, "the plugin is not running");
    const std::string& name = step.word(0, "a command name");
    const int times = whole_number(step, step.option("times", "1"));
    // Ticks follow every send, so one command is read before the next goes out: times=3 sends,
    // ticks twice, and does so three times over.
    for (int i = 0; i < times; ++i) {
        if (!menu_->send(name)) throw ScenarioError(step.line, "the menu did not send " + name);
        ticks(kFramesPerUiCommand, kFrameSeconds);
    }
}

void ScenarioRunner::print(const ScenarioStep& step) {
    const std::string& what = step.word(0, "what to print");
    if (what == "log") {
        print_new_log();
    } else if (what == "geometry") {
        print_new_log();
        out_ << "geometry of " << step.word(1, "a vehicle name") << ":\n"
             << to_text(game_->report(vehicle(step, 1)));
    } else if (what == "wheels") {
        print_new_log();
        out_ << "wheels of " << step.word(1, "a vehicle name") << ":\n"
             << to_text(game_->wheel_sizes(vehicle(step, 1)));
    } else if (what == "state") {
        print_new_log();
        print_state();
    } else if (what == "input") {
        print_new_log();
        print_input();
    } else if (what == "menu") {
        print_menu(step);
    } else if (what == "files") {
        print_new_log();
        const fs::path dir = folder_->data() / step.word(1, "a folder of the data folder");
        std::vector<fs::path> files;
        // A folder that does not exist lists as 0 files rather than raising, so a scenario can
        // show that nothing was written.
        if (fs::is_directory(dir))
            for (const auto& entry : fs::recursive_directory_iterator(dir))
                if (entry.is_regular_file()) files.push_back(entry.path());
        // Directory iteration has no defined order; sorting keeps the output the same from run to
        // run.
        std::sort(files.begin(), files.end());
        out_ << "files in " << step.words[1] << ": " << files.size() << '\n';
        for (const fs::path& file : files)
            out_ << "--- " << fs::relative(file, folder_->data()).generic_string() << '\n'
                 << read_file(file);
    } else if (what == "loftra") {
        print_new_log();
        print_loftra(step);
    } else {
        throw ScenarioError(step.line, "cannot print " + what);
    }
}

void ScenarioRunner::draw(const ScenarioStep& step) {
    const std::string& name = step.word(0, "a vehicle name");
    const VehicleRef ref = vehicle(step, 0);
    const fs::path file = step.word(1, "an SVG file");
    const VehicleReport geometry = game_->report(ref);
    const WheelSizesReport sizes = game_->wheel_sizes(ref);
    // A drawing needs both the geometry and the size of every wheel, so one unreadable wheel
    // raises here, before any file is created or overwritten.
    for (std::size_t i = 0; i < geometry.wheels.size(); ++i)
        if (!geometry.wheels[i].read || !sizes.wheels[i].read)
            throw ScenarioError(step.line, "cannot draw " + name + ": wheel " + std::to_string(i) +
                                               " cannot be read");
    write_picture(step, file, draw_stance_svg("The stance of " + name, geometry, sizes));
    out_ << "drew " << name << " to " << file.string() << '\n';
}

// Pictures go where the step says, relative to the current directory; folders are created.
void ScenarioRunner::write_picture(const ScenarioStep& step, const fs::path& file,
                                   const std::string& svg_text) {
    // A bare file name has no parent path, and there is then no folder to create.
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream svg(file, std::ios::binary | std::ios::trunc);
    svg << svg_text;
    // Tested once after writing: a stream that failed to open stays failed, so this covers that
    // case too.
    if (!svg) throw ScenarioError(step.line, "cannot write " + file.string());
}

// The two counters remember how far each list has been printed, so every call continues where the
// last one stopped. Status lines skipped in quiet mode are counted as well and do not turn up
// later.
void ScenarioRunner::print_new_log() {
    const std::vector<LogLine>& log = host_.log();
    for (; log_printed_ < log.size(); ++log_printed_) {
        const LogLine& line = log[log_printed_];
        if (quiet_ && is_status_line(line)) continue;
        out_ << '[' << line.level << "] " << line.text << '\n';
    }
    const std::vector<std::string>& errors = menu_->errors();
    for (; menu_errors_printed_ < errors.size(); ++menu_errors_printed_)
        out_ << "host: the menu script: " << errors[menu_errors_printed_] << '\n';
}

// The returned function holds `this` and looks vehicles up when it is called, so it must not
// outlive the runner.
FilePlaces ScenarioRunner::file_places() const {
    return {folder_->data(), folder_->scripts() / ".data" / "rakoda.json",
            [this](const ScenarioStep& step, const std::string& name) {
                const auto it = vehicles_.find(name);
                if (it == vehicles_.end())
                    throw ScenarioError(step.line, "no vehicle named " + name);
                // Worked out from the model and plate the scenario gave the vehicle, without
                // asking the game.
                return folder_->data() / "profiles" /
                       profile_file_name(it->second.design.model, it->second.design.plate);
            }};
}

// The name stays known after a "delete" step, which removes the vehicle from the game but not from
// vehicles_; it then still yields the old reference.
VehicleRef ScenarioRunner::vehicle(const ScenarioStep& step, std::size_t word) const {
    const std::string& name = step.word(word, "a vehicle name");
    const auto it = vehicles_.find(name);
    if (it == vehicles_.end()) throw ScenarioError(step.line, "no vehicle named " + name);
    return it->second.ref;
}

// A new game session: every vehicle is built afresh as the game builds it, under its old
// reference, and the player sits where they sat.
void ScenarioRunner::restart_game() {
    // Read before the rebuilding, so the seat can be taken again once the vehicles are back.
    const VehicleRef occupied = game_->occupied_vehicle();
    for (const auto& [name, v] : vehicles_) {
        game_->reuse_reference(v.ref, v.design);
        // Only the as-built baseline is renewed; the rest of the ride recorded so far is kept
        // across the restart.
        rides_[name].built = game_->report(v.ref);
    }
    if (!occupied.is_none()) game_->enter_vehicle(occupied);
}

}  // namespace vornsim
