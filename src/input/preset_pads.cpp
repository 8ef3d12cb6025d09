#include "input/preset_pads.h"

#include <bit>

#include "host/plugin_state.h"
#include "input/pad_reading.h"
#include "input/preset_keys.h"

namespace rakoda {
namespace {

constexpr const char* kChordSaved = "Loftra preset pad chord saved.";

bool holds(const PadTrack& pad, const PadChord& chord) {
    const std::uint16_t both = chord.hold | chord.press;
    return pad.known && (pad.held & both) == both;
}

// A chord already held on another pad has fired there.
bool held_elsewhere(const PadReading& reading, std::uint32_t index, const PadChord& chord) {
    for (std::uint32_t other = 0; other < kPadCount; ++other)
        if (other != index && holds(reading.pads[other], chord)) return true;
    return false;
}

void fire(PluginState& state, const PadSample& sample) {
    for (std::size_t slot = 0; slot < state.pad_chords.size(); ++slot) {
        const PadChord& c = state.pad_chords[slot];
        if (c.hold == 0 || (sample.went_down & c.press) == 0 || (sample.held & c.hold) == 0 ||
            held_elsewhere(state.pad_reading, sample.index, c))
            continue;
        queue_preset_apply(state, slot);
        return;
    }
}

// Exactly one button goes down while exactly one other, pressed since the arming, is held:
// with more, which two the player meant is not known, and nothing is taken.
void capture(PluginState& state, const PadSample& sample) {
    if (!std::has_single_bit(sample.went_down) || !std::has_single_bit(sample.pressed_before))
        return;
    PadChords copy = state.pad_chords;
    copy[static_cast<std::size_t>(state.capture_slot)] =
        PadChord{sample.pressed_before, sample.went_down};
    // L3 + R3 and a duplicate are refused.
    complete_capture(state, kChordSaved, [&] { store_pad_chords(state, copy); });
}

}  // namespace

void poll_pad_chords(PluginState& state, bool may_fire) {
    const bool capturing = state.capture_slot >= 0;
    if (!pads_readable() || (!capturing && !any_pad_chord_bound(state.pad_chords))) {
        forget_pads(state.pad_reading);
        return;
    }
    const std::optional<PadSample> sample = read_next_pad(state.pad_reading, capturing);
    if (!sample || sample->went_down == 0) return;
    if (capturing)
        capture(state, *sample);
    else if (may_fire)
        fire(state, *sample);
}

void store_pad_chords(PluginState& state, const PadChords& chords) {
    if (state.loftra_directory)
        save_pad_chords(*state.loftra_directory, chords);
    else
        validate_pad_chords(chords);
    state.pad_chords = chords;
    state.pad_chords_unreadable = false;
}

}  // namespace rakoda
