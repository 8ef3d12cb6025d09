#pragma once
// The pads as they are: read through the game's own XInputGetState (the function its import
// slot held before the guard patched it, so the menu's hold on the game's input does not reach
// these reads), one pad per call, so that a tick costs at most one read however many pads there
// are. Asking an index where no pad is connected is slow on Windows, so other indexes are
// looked at only every so many polls.

#include <array>
#include <cstdint>
#include <optional>

namespace rakoda {

inline constexpr std::uint32_t kPadCount = 4;

// Polls between two looks at an index where no pad is known: about a second of frames, or a
// few polls while a capture waits for a chord. Whenever reading starts, every index is looked at
// once in the first polls.
inline constexpr std::uint32_t kPollsBetweenProbes = 60;
inline constexpr std::uint32_t kPollsBetweenProbesCapturing = 4;

struct PadTrack {
    bool known = false;         // connected at its last read
    bool fresh = true;          // its next read shows what it holds as held, not as going down
    std::uint16_t held = 0;     // buttons down at its last read
    std::uint16_t pressed = 0;  // of those, the ones seen going down since the pad became known
};

struct PadReading {
    std::array<PadTrack, kPadCount> pads{};
    std::uint32_t next_known = 0;  // where the round over the known pads goes on
    std::uint32_t next_probe = 0;  // where the search for another pad goes on
    std::uint32_t polls_to_probe = 0;
    std::uint32_t sweep_left = kPadCount;  // looks still to make one poll after another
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

// At most one XInputGetState call: the next known pad in turn, and when a look at another index
// is due, that index instead. Empty when
// nothing was read or the pad read is not connected; that one is then forgotten. A pad read for
// the first time, again after it was away, or first after `refresh_pads`, shows what it holds as
// held, not as going down.
std::optional<PadSample> read_next_pad(PadReading& reading, bool capturing);

// Every pad unknown; the next reads look at every index.
void forget_pads(PadReading& reading);

// What each pad holds at its next read counts as held; the pads stay known.
void refresh_pads(PadReading& reading);

// The game lost the foreground: every button counts as released; the pads stay known.
void release_pad_buttons(PadReading& reading);

}  // namespace rakoda
