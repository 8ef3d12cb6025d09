#include "input/pad_reading.h"

#include <cstring>

#include "input/input_replacements.h"
#include "input/pad_chords.h"

namespace rakoda {
namespace {

// A pad plugged in while another is known is found within this many reads per free index.
constexpr std::uint32_t kReadsBetweenProbes = 4;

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

std::uint32_t choose_pad(PadReading& r) {
    const bool probe = !any_known(r) || r.reads_to_probe == 0;
    if (probe) {
        r.reads_to_probe = kReadsBetweenProbes;
        const std::uint32_t index = first_from(r, r.next_probe, false);
        if (index < kPadCount) {
            r.next_probe = (index + 1) % kPadCount;
            return index;
        }
    } else {
        --r.reads_to_probe;
    }
    const std::uint32_t index = first_from(r, r.next_known, true);
    r.next_known = (index + 1) % kPadCount;
    return index;
}

}  // namespace

bool pads_readable() {
    return saved_function(kXInputGetStateImport).load(std::memory_order_acquire) != 0;
}

std::optional<PadSample> read_next_pad(PadReading& reading) {
    const std::uint32_t index = choose_pad(reading);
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
    sample.went_down = track.known ? static_cast<std::uint16_t>(buttons & ~track.held) : 0;
    sample.pressed_before = track.pressed & buttons;
    track.known = true;
    track.held = buttons;
    track.pressed = static_cast<std::uint16_t>((track.pressed | sample.went_down) & buttons);
    return sample;
}

void forget_pads(PadReading& reading) {
    reading.pads.fill(PadTrack{});
}

void release_pad_buttons(PadReading& reading) {
    for (PadTrack& t : reading.pads) {
        t.held = 0;
        t.pressed = 0;
    }
}

}  // namespace rakoda
