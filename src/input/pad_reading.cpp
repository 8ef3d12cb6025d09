#include "input/pad_reading.h"

#include <algorithm>
#include <cstring>

#include "input/input_replacements.h"
#include "input/pad_chords.h"

namespace rakoda {
namespace {

constexpr std::size_t kStateSize = 16;  // XINPUT_STATE
constexpr std::size_t kButtonsOffset = 4;

bool any_known(const PadReading& r) {
    for (const PadTrack& t : r.pads)
        if (t.known) return true;
    return false;
}

// The first index from `from` on whose known flag is `known`; kPadCount when there is none.
std::uint32_t first_from(const PadReading& r, std::uint32_t from, bool known) {
    for (std::uint32_t i = 0; i < kPadCount; ++i) {
        const std::uint32_t index = (from + i) % kPadCount;
        if (r.pads[index].known == known) return index;
    }
    return kPadCount;
}

// The index to read this poll, if any.
std::optional<std::uint32_t> choose_pad(PadReading& r, bool capturing) {
    const bool known = any_known(r);
    if (capturing) r.polls_to_probe = std::min(r.polls_to_probe, kPollsBetweenProbesCapturing);
    if (r.polls_to_probe > 0) --r.polls_to_probe;
    if (r.polls_to_probe == 0 || r.sweep_left > 0) {
        const std::uint32_t index = first_from(r, r.next_probe, false);
        if (r.sweep_left > 0) --r.sweep_left;
        if (index < kPadCount) {
            r.next_probe = (index + 1) % kPadCount;
            r.polls_to_probe = capturing ? kPollsBetweenProbesCapturing : kPollsBetweenProbes;
            return index;
        }
    }
    if (!known) return std::nullopt;
    const std::uint32_t index = first_from(r, r.next_known, true);
    r.next_known = (index + 1) % kPadCount;
    return index;
}

}  // namespace

bool pads_readable() {
    return saved_function(kXInputGetStateImport).load(std::memory_order_acquire) != 0;
}

std::optional<PadSample> read_next_pad(PadReading& reading, bool capturing) {
    const std::optional<std::uint32_t> chosen = choose_pad(reading, capturing);
    if (!chosen) return std::nullopt;
    const std::uint32_t index = *chosen;
    unsigned char state[kStateSize]{};
    PadTrack& track = reading.pads[index];
    if (call_saved_xinput_get_state(index, state) != 0) {
        track = PadTrack{};
        return std::nullopt;
    }
    std::uint16_t buttons = 0;
    std::memcpy(&buttons, state + kButtonsOffset, sizeof(buttons));
    buttons &= pad_button::kEvery;
    PadSample sample;
    sample.index = index;
    sample.held = buttons;
    sample.went_down = track.fresh ? 0 : static_cast<std::uint16_t>(buttons & ~track.held);
    sample.pressed_before = track.pressed & buttons;
    track.known = true;
    track.fresh = false;
    track.held = buttons;
    track.pressed = static_cast<std::uint16_t>((track.pressed | sample.went_down) & buttons);
    return sample;
}

void forget_pads(PadReading& reading) {
    reading.pads.fill(PadTrack{});
    reading.sweep_left = kPadCount;
}

void refresh_pads(PadReading& reading) {
    for (PadTrack& t : reading.pads) {
        t.fresh = true;
        t.pressed = 0;
    }
}

void release_pad_buttons(PadReading& reading) {
    for (PadTrack& t : reading.pads) {
        t.held = 0;
        t.pressed = 0;
    }
}

}  // namespace rakoda
