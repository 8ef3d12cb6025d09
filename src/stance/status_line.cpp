/*
 * Builds one line of key=value pairs from the tracked vehicle's settings, the dimension counters
 * and the bound wheels, logs it and then publishes the UI state. With no tracked vehicle it logs a
 * warning and publishes nothing.
 */
#include "stance/status_line.h"

#include <string>

#include "geometry/dimension_counters.h"
#include "host/plugin_state.h"
#include "store/hex_text.h"
#include "ui/ui_publish.h"

namespace rakoda {
namespace {

// The key brings its own leading space and equals sign, which is what separates the fields.
void append_field(std::string& line, const char* key, long long value) {
    line += key;
    line += std::to_string(value);
}

}  // namespace

void log_status_line() {
    PluginState& state = plugin_state();
    if (!state.tracked_key) {
        log_message(kLogWarning, "Rakoda: no four-wheel vehicle with readable model + plate");
        return;
    }
    // These are the chosen settings, not the position an air-suspension motion may be passing
    // through at this moment.
    const StanceSettings& s = state.settings;
    std::string line = "Rakoda model=" + short_hex(state.tracked_key->model) +
                       " plate=" + state.tracked_key->plate;
    append_field(line, " front_height_mm=", s.front_height_mm);
    append_field(line, " rear_height_mm=", s.rear_height_mm);
    append_field(line, " front_track_width_mm=", s.front_track_width_mm);
    append_field(line, " rear_track_width_mm=", s.rear_track_width_mm);
    append_field(line, " front_camber_tenths=", s.front_camber_tenths);
    append_field(line, " rear_camber_tenths=", s.rear_camber_tenths);
    append_field(line, " front_diameter_percent=", s.front_wheel_diameter_percent);
    append_field(line, " rear_diameter_percent=", s.rear_wheel_diameter_percent);
    append_field(line, " front_wheel_width_percent=", s.front_wheel_width_percent);
    append_field(line, " rear_wheel_width_percent=", s.rear_wheel_width_percent);
    // Written as 1 or 0, so the value stays numeric like its neighbours.
    append_field(line, " geometry_applied=", state.geometry_applied ? 1 : 0);

    // Taken once into a local, so the seven counters below come from the same snapshot.
    const DimensionCounters c = snapshot_dimension_counters();
    append_field(line, " dimension_checks=", c.dimension_checks);
    append_field(line, " mesh_controllers=", c.mesh_controllers);
    append_field(line, " dimension_writes=", c.dimension_writes);
    append_field(line, " native_mesh_refreshes=", c.native_mesh_refreshes);
    append_field(line, " dimension_invalid=", c.dimension_invalid);
    append_field(line, " contact_refreshes=", c.contact_refreshes);
    append_field(line, " collision_updates=", c.collision_updates);

    line += " wheel_hierarchies=";
    // Reads the wheels of the binding, not of the latest capture. Each index is followed by a
    // comma, the last included, so indices 3, 5, 7 and 9 print as "3,5,7,9,".
    for (const WheelSlot& slot : state.tracked_binding.capture.wheels) {
        line += std::to_string(slot.component_index);
        line += ',';
    }
    log_message(kLogInfo, line);
    publish_ui_state(true);
}

}  // namespace rakoda
