#pragma once
// The preset keys read every tick through the plugin's own key-state import: a bound key going
// down with the game in front and the menu closed queues its preset; an armed capture takes
// the next key as a slot's binding.

#include <cstddef>
#include <functional>
#include <string>

namespace rakoda {

struct PluginState;

// Once per tick, after the UI poll (tick thread); polls the pad chords too.
void poll_preset_keys();

// Ends a capture with `saved_status` once `store` has validated and written what it took. A
// refusal or a failed write becomes the status instead, and the capture stays armed.
void complete_capture(PluginState& state, const char* saved_status,
                      const std::function<void()>& store);

// Queues "air_apply_" for slot index `slot`, unless the Loftra queue is full.
void queue_preset_apply(PluginState& state, std::size_t slot);

// "air_bind_cancel", "air_bind_" n (a key or a pad chord) and "air_unbind_" n (both); false
// for any other text. Raises when the bindings or chord file cannot be written.
bool run_key_capture_command(const std::string& command);

}  // namespace rakoda
