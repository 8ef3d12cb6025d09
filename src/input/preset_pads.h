#pragma once
// The pad chords, polled with the preset keys: while a chord is bound or a capture is armed,
// one pad is read per poll; a chord's second button going down while its first is held queues
// its preset, and an armed capture takes the next chord as a slot's.

#include "input/pad_chords.h"

namespace rakoda {

struct PluginState;

// After the keys of the same poll; `may_fire` is false when the menu holds input, no vehicle is
// tracked, a capture was armed or a key already queued a preset.
void poll_pad_chords(PluginState& state, bool may_fire);

// The chords become `chords` once they are valid and written.
void store_pad_chords(PluginState& state, const PadChords& chords);

}  // namespace rakoda
