// The scenario steps of the air suspension: driving, the engine, what the plugin shows of it
// and the picture of the ride over time.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ride_plot.h"
#include "scenario_runner.h"

namespace vornsim {

namespace fs = std::filesystem;

namespace {

// The plugin's file name for a vehicle: 16 hex digits of the model, "__", the plate's bytes in
// hex, upper case and without the blanks around it.
std::string data_file_name(const VehicleDesign& design) {
    std::string plate = design.plate;
    for (char& c : plate) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t first = plate.find_first_not_of(' ');
    // A plate that is empty or all blanks has no first character to keep, and substr(npos) would
    // throw; such a plate adds nothing after the "__".
    plate = first == std::string::npos
                ? ""
                : plate.substr(first, plate.find_last_not_of(' ') - first + 1);
    char text[24];
    std::snprintf(text, sizeof text, "%016llx__", static_cast<unsigned long long>(design.model));
    std::string name = text;
    // The bytes are read as unsigned because a negative char would be widened by sign and print as
    // eight digits instead of two.
    for (unsigned char c : plate) {
        std::snprintf(text, sizeof text, "%02x", c);
        name += text;
    }
    return name + ".ini";
}

// A file that cannot be opened and an empty one both give an empty text; callers take either as
// "nothing stored".
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A "key=value" line of a profile as an integer; 0 when it is absent.
int profile_value(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key + "=");
    // The match has to begin a line, so a key that is merely the tail of a longer key is not read
    // as its value.
    if (at == std::string::npos || (at != 0 && text[at - 1] != '\n')) return 0;
    // atoi stops at the first character that is not part of the number, so the line ending does no
    // harm: "front_height_mm=-30" gives -30.
    return std::atoi(text.c_str() + at + key.size() + 1);
}

}  // namespace

// Returns false, with nothing done, for a verb that is not one of these, and true once the step is
// played; words it cannot use raise ScenarioError.
bool ScenarioRunner::play_ride_step(const ScenarioStep& step) {
    if (step.verb == "drive") {
        const std::string& text = step.word(1, "a speed in km/h");
        char* end = nullptr;
        const double kmh = std::strtod(text.c_str(), &end);
        // strtod stops quietly at the first character it cannot use, so the end is compared with
        // the end of the word: "30kmh" is refused rather than driven at 30.
        if (end != text.c_str() + text.size())
            throw ScenarioError(step.line, "not a speed: " + text);
        game_->driving(vehicle(step, 0)).drive_kmh(kmh);
    } else if (step.verb == "stop") {
        game_->driving(vehicle(step, 0)).stop();
    } else if (step.verb == "engine") {
        const std::string& word = step.word(1, "on or off");
        if (word != "on" && word != "off") throw ScenarioError(step.line, "expected on or off");
        game_->driving(vehicle(step, 0)).engine_on = word == "on";
    } else if (step.verb == "plot") {
        plot_ride(step);
    } else {
        return false;
    }
    return true;
}

// Adds one sample per named vehicle, stamped with the current ride_time_. The samples pile up
// until plot_ride draws and clears them.
void ScenarioRunner::record_ride() {
    for (auto& [name, v] : vehicles_) {
        Ride& ride = rides_[name];
        try {
            VehicleReport report = game_->report(v.ref);
            // Only a whole report becomes a sample. The other ticks are counted, so that plot_ride
            // can say in the title how many are left out.
            if (report.whole())
                ride.samples.push_back({ride_time_, std::move(report)});
            else
                ++ride.unread_ticks;
        } catch (const std::out_of_range&) {
            // The game deleted the vehicle: nothing to see.
        }
    }
}

// What the player and the world do shows on the plots' time axis; printing does not.
void ScenarioRunner::note_ride_event(const ScenarioStep& step) {
    static const char* const kShown[] = {"drive", "stop", "engine",  "enter",
                                         "leave", "ui",   "lowered", "restart"};
    if (std::find(std::begin(kShown), std::end(kShown), step.verb) == std::end(kShown)) return;
    // The step goes to every ride in rides_, whichever vehicle it names, so each plot shows what
    // happened around its own vehicle too. A vehicle without an entry yet gets none.
    for (auto& [name, ride] : rides_) ride.events.push_back({ride_time_, step.text});
}

// Reads the preset files on disk rather than asking the plugin, so it works without one loaded.
// The result holds up to three marks in slot order.
std::vector<PresetMark> ScenarioRunner::stored_presets(const VehicleDesign& design) const {
    std::vector<PresetMark> marks;
    for (int slot = 1; slot <= 3; ++slot) {
        const fs::path file =
            folder_->data() / "airlift" / "presets" / std::to_string(slot) / data_file_name(design);
        const std::string text = file_text(file);
        // A slot with no text is left out, whereas a file that lacks a height line still gives a
        // mark, with 0 for that height.
        if (text.empty()) continue;
        marks.push_back({slot, static_cast<double>(profile_value(text, "front_height_mm")),
                         static_cast<double>(profile_value(text, "rear_height_mm"))});
    }
    return marks;
}

void ScenarioRunner::plot_ride(const ScenarioStep& step) {
    vehicle(step, 0);  // raises for an unknown name
    const std::string& name = step.words[0];
    const NamedVehicle& v = vehicles_.at(name);
    const fs::path file = step.word(1, "an SVG file");
    // A reference, since the ride is cleared through it at the end.
    Ride& ride = rides_[name];
    std::string ticks = std::to_string(ride.samples.size()) + " ticks";
    if (ride.unread_ticks > 0)
        ticks += ", and " + std::to_string(ride.unread_ticks) +
                 " left out where its wheels could not be read";
    // The picture is written before the clearing below, so if writing raises, the recorded ride is
    // still there.
    write_picture(step, file,
                  ride_plot_svg(name + ": the ride over " + ticks, ride.samples, ride.built,
                                stored_presets(v.design), ride.events));
    out_ << "plot of " << name << " (" << ticks << ") written to " << file.string() << '\n';
    // The next plot of this vehicle then covers only what follows, and its time axis starts at 0
    // again. ride.built stays, as later heights are still measured against it.
    ride.samples.clear();
    ride.events.clear();
    ride.unread_ticks = 0;
}

// Prints the same suspension from three sources in turn, so that they can be compared: the game's
// own state, the files in the data folder, and the state the menu's script reads. The vehicle is
// the step's second word, hence index 1.
void ScenarioRunner::print_loftra(const ScenarioStep& step) {
    const VehicleRef ref = vehicle(step, 1);
    const std::string& name = step.words[1];
    const NamedVehicle& v = vehicles_.at(name);
    const Driving& d = game_->driving(ref);
    const Ride& ride = rides_[name];
    const VehicleReport now = game_->report(ref);
    char line[160];
    // 3.6 turns metres per second into km/h, so 25 m/s prints as 90.0. snprintf cuts a very long
    // name short instead of running past the buffer.
    std::snprintf(line, sizeof line, "loftra of %s: engine %s, %.1f km/h; ", name.c_str(),
                  d.engine_on ? "on" : "off", d.speed_mps * 3.6);
    out_ << line;
    // Heights are worked out only from a whole report, because read_axle indexes the wheels
    // without checking.
    if (now.whole()) {
        std::snprintf(line, sizeof line, "ride height %+.1f mm front, %+.1f mm rear\n",
                      read_axle(now, ride.built, true).height_mm,
                      read_axle(now, ride.built, false).height_mm);
        out_ << line;
    } else {
        out_ << "ride height cannot be read\n";
    }
    const std::string settings =
        file_text(folder_->data() / "airlift" / "vehicles" / data_file_name(v.design));
    out_ << "  settings file: " << (settings.empty() ? "none\n" : "\n" + settings);
    for (const PresetMark& m : stored_presets(v.design))
        out_ << "  preset " << m.slot << ": front " << m.front_mm << " mm, rear " << m.rear_mm
             << " mm\n";
    // The menu lines are printed only while a plugin is loaded; without one the output ends with
    // the stored presets.
    if (!plugin_) return;
    // The script compares the model as text, so it is spliced in as 16 hex digits, which need no
    // quoting inside the Lua string. The script scales the raw numbers itself: a motion_progress
    // of 455 shows as 45.5%, a last_speed of 3050 as 30.5 km/h, and slot 0 as "none" for the
    // parked and last preset.
    char model[24];
    std::snprintf(model, sizeof model, "%016llx", static_cast<unsigned long long>(v.design.model));
    // What the menu shows, as the script decodes the block.
    out_ << menu_->evaluate(std::string(R"lua((function()
    local s = Rakoda.read_state()
    if not s then return "  menu: the block cannot be read" end
    if not s.tracked or s.model ~= ")lua") +
                            model + R"lua(" then return "  menu: not the tracked vehicle" end
    local modes = { [0] = "unknown", "stopped", "moving", "parked" }
    local orders = { [0] = "both axles together", "front first", "rear first" }
    local function slot(n) if n == 0 then return "none" end return tostring(n) end
    local stored = {}
    for i = 1, 3 do if s.stored[i] then stored[#stored + 1] = tostring(i) end end
    return "  menu: automatic " .. (s.loftra_automatic and "on" or "off") .. ", mode "
        .. modes[s.auto_mode] .. (s.auto_hold and " (held)" or "") .. "; moving " .. s.moving_slot
        .. ", stopped " .. s.stopped_slot .. ", parked " .. slot(s.parked_slot) .. "; "
        .. orders[s.order] .. ", " .. s.duration_ms .. " ms\n"
        .. "  menu: stored presets " .. (#stored > 0 and table.concat(stored, " ") or "none")
        .. ", last preset " .. slot(s.target_slot) .. ", "
        .. (s.motion_running and "moving" or "at rest") .. ", progress "
        .. s.motion_progress / 10 .. "%, speed " .. s.last_speed / 100 .. " km/h"
end)())lua")
         << '\n';
}

}  // namespace vornsim
