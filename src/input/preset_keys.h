#pragma once
// The preset keys read every tick through the plugin's own key-state import: a bound key going
// down with the game in front and the menu closed queues its preset; an armed capture takes
// the next key as a slot's binding.

#include <string>

namespace rakoda {

// Once per tick, after the UI poll (tick thread).
void poll_preset_keys();

// "air_bind_cancel", "air_bind_" n and "air_unbind_" n; false for any other text. Raises when
// the bindings file cannot be written.
bool run_key_capture_command(const std::string& command);

}  // namespace rakoda
