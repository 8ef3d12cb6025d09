#include "sim/os/xinput.h"

#include "sim/os/desktop_state.h"

namespace vornsim::os {
namespace {

std::uint32_t read_pad(std::uint32_t user_index, XINPUT_STATE* state) {
    if (user_index >= 4 || state == nullptr) return ERROR_BAD_ARGUMENTS;
    detail::Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    const detail::Pad& pad = d.pads[user_index];
    if (!pad.input.connected) return ERROR_DEVICE_NOT_CONNECTED;
    state->dwPacketNumber = pad.packet;
    state->Gamepad = XINPUT_GAMEPAD{
        pad.input.buttons, pad.input.left_trigger, pad.input.right_trigger, pad.input.left_x,
        pad.input.left_y,  pad.input.right_x,      pad.input.right_y};
    return 0;
}

}  // namespace

namespace xinput1_4 {
std::uint32_t XInputGetState(std::uint32_t user_index, XINPUT_STATE* state) {
    return read_pad(user_index, state);
}
}  // namespace xinput1_4

namespace xinput9_1_0 {
std::uint32_t XInputGetState(std::uint32_t user_index, XINPUT_STATE* state) {
    return read_pad(user_index, state);
}
}  // namespace xinput9_1_0

}  // namespace vornsim::os
