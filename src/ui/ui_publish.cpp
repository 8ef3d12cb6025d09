#include "ui/ui_publish.h"

#include <string_view>

#include "geometry/dimension_counters.h"
#include "host/plugin_state.h"
#include "input/menu_input_block.h"
#include "input/pointer_snapshot.h"
#include "platform/clock.h"
#include "store/hex_text.h"
#include "ui/ui_state_block.h"

namespace rakoda {
namespace {

std::uint32_t state_flags(const PluginState& state, bool active) {
    std::uint32_t flags = 0;
    if (active) flags |= ui_state_flag::kActive;
    if (state.tracked_key) flags |= ui_state_flag::kTracked;
    if (state.profile_read) flags |= ui_state_flag::kProfileRead;
    if (state.geometry_applied) flags |= ui_state_flag::kGeometryApplied;
    if (state.input_guard.complete() && is_menu_input_blocked(platform::tick_count_ms()))
        flags |= ui_state_flag::kInputHeld;
    return flags;
}

void pointer_values(const PointerSnapshot& p, UiStateValues& v) {
    v.pointer_flags = static_cast<std::uint32_t>(p.flags);
    v.press_count = static_cast<std::uint32_t>(p.press_count);
    v.release_count = static_cast<std::uint32_t>(p.release_count);
    v.cursor_x = p.cursor_x;
    v.cursor_y = p.cursor_y;
    v.client_width = p.client_width;
    v.client_height = p.client_height;
    v.press_x = p.press_x;
    v.press_y = p.press_y;
    v.wheel = p.wheel;
}

void shown_settings(const StanceSettings& s, UiStateValues& v) {
    v.axle[0] = s.front_height_mm;
    v.axle[1] = s.front_camber_tenths;
    v.axle[2] = s.front_track_width_mm;
    v.axle[3] = s.rear_height_mm;
    v.axle[4] = s.rear_camber_tenths;
    v.axle[5] = s.rear_track_width_mm;
    v.wheels[0] = s.front_wheel_diameter_percent;
    v.wheels[1] = s.front_wheel_width_percent;
    v.wheels[2] = s.rear_wheel_diameter_percent;
    v.wheels[3] = s.rear_wheel_width_percent;
}

}  // namespace

void publish_ui_state(bool active) {
    PluginState& state = plugin_state();
    UiBridgeState& ui = state.ui_bridge;
    UiStateValues values;
    // Sampled first: the snapshot may hook the game window, which the flags then reflect.
    pointer_values(take_pointer_snapshot(state.input_guard), values);
    values.state_flags = state_flags(state, active);
    values.generation = state.generation();
    shown_settings(state.settings, values);
    values.status_text = state.status_text;
    const DimensionCounters counters = snapshot_dimension_counters();
    values.dimension_counters[0] = counters.dimension_checks;
    values.dimension_counters[1] = counters.dimension_writes;
    values.dimension_counters[2] = counters.native_mesh_refreshes;
    values.dimension_counters[3] = counters.dimension_invalid;
    values.capture = state.capture_slot;
    for (std::size_t slot = 0; slot < state.preset_bindings.size(); ++slot) {
        values.preset_keys[2 * slot] = static_cast<std::uint32_t>(state.preset_bindings[slot].key);
        values.preset_keys[2 * slot + 1] =
            static_cast<std::uint32_t>(state.preset_bindings[slot].modifiers);
    }
    values.last_command_id = ui.last_command_id;
    values.session = ui.ui_session;
    char model[16];  // a local buffer: publication runs every tick and allocates nothing
    model_hex_into(state.tracked_key ? state.tracked_key->model : 0, model);
    values.model_hex = std::string_view(model, sizeof model);
    if (state.tracked_key) values.plate = state.tracked_key->plate;
    write_ui_state_block(ui.block, values);
}

}  // namespace rakoda
