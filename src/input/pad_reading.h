#pragma once
// The pads as they are: read through the game's own XInputGetState (the function its import
// slot held before the guard patched it, so the menu's hold on the game's input does not reach
// these reads), one pad per call, so that a tick costs at most one read however many pads there
// are.

#include <array>
#include <cstdint>
#include <optional>

namespace rakoda {

inline constexpr std::uint32_t kPadCount = 4;

struct PadTrack {
    bool known = false;         // connected at its last read
    std::uint16_t held = 0;     // buttons down at its last read
    std::uint16_t pressed = 0;  // of those, the ones seen going down since the pad became known
};

struct PadReading {
    std::array<PadTrack, kPadCount> pads{};
    std::uint32_t next_known = 0;  // where the round over the known pads goes on
    std::uint32_t next_probe = 0;  // where the search for another pad goes on
    std::uint32_t reads_to_probe = 0;
};

// What one read saw of one connected pad. Bits no pad has are dropped.
struct PadSample {
    std::uint32_t index = 0;
    std::uint16_t held = 0;
    std::uint16_t went_down = 0;       // down now, up at the pad's last read
    std::uint16_t pressed_before = 0;  // still down, seen going down at an earlier read
};

// False when the game imports no XInputGetState: no pad can be read.
bool pads_readable();

// One XInputGetState call: the next known pad in turn, and every few calls (every call while
// none is known) one of the others instead. Empty when the pad read is not connected; it is
// then forgotten. A pad read for the first time, or again after it was away, shows what it
// holds as held, not as going down.
std::optional<PadSample> read_next_pad(PadReading& reading);

// Every pad unknown: what each holds at its next read counts as held.
void forget_pads(PadReading& reading);

// The game lost the foreground: every button counts as released; the pads stay known.
void release_pad_buttons(PadReading& reading);

}  // namespace rakoda
