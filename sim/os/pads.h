#pragma once
// The four pads the player holds, one store for both systems: the desktop's control side sets
// them (set_pad, pad) and the world's XInput reads them. Windows under Xvfb has no pad attached,
// so the Windows world answers the game's pad reads from here too.

#include <cstdint>

#include "sim/os/xinput.h"

namespace vornsim::os::detail {

// XInputGetState's answer for pad `user_index`.
std::uint32_t read_pad(std::uint32_t user_index, XINPUT_STATE* state);
// Every pad disconnected, packets from zero.
void reset_pads();

}  // namespace vornsim::os::detail
