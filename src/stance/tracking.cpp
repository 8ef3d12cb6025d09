#include "stance/tracking.h"

#include <stdexcept>

#include "host/natives.h"
#include "host/plugin_state.h"
#include "ui/ui_publish.h"

namespace rakoda {
namespace {

EntityRef find_player_character() {
    EntityRef character = call_native_ref(native::kPlayerCharacter).value;
    if (character.is_none()) character = player_character_ref(0);
    return character;
}

void reset_tracked_state(PluginState& state) {
    state.settings = StanceSettings{};
    state.last_pushed_settings = StanceSettings{};
    state.geometry_applied = false;
}

}  // namespace

bool track_player_vehicle() {
    PluginState& state = plugin_state();
    if (state.host == nullptr || !has_natives_capability()) {
        release_tracking();
        return false;
    }
    const EntityRef character = find_player_character();
    if (character != state.last_player_ref) {
        release_tracking();
        state.last_player_ref = character;
        state.bump_generation();
    }
    const VehicleRef vehicle =
        has_natives_capability() ? character_vehicle_ref(character) : VehicleRef{};
    // Without the vehicle reader no vehicle can be captured yet.
    (void)vehicle;
    release_tracking();
    return false;
}

void apply_tracked_geometry() {
    if (!plugin_state().profile_read)
        throw std::runtime_error("Profile read pending; retrying automatically");
}

void release_tracking() {
    PluginState& state = plugin_state();
    const bool was_tracked = state.tracked_key.has_value();
    reset_tracked_state(state);
    if (was_tracked) {
        state.bump_generation();
        state.tracked_key.reset();
    }
    state.profile_read = false;
    publish_ui_state(true);
}

}  // namespace rakoda
