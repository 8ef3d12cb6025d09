/*
 * Both library versions pass the caller's index and buffer unchanged to one shared reader, so
 * neither keeps pad state of its own.
 */
#include "sim/os/xinput.h"

#include "sim/os/pads.h"

namespace vornsim::os {

namespace xinput1_4 {
std::uint32_t XInputGetState(std::uint32_t user_index, XINPUT_STATE* state) {
    return detail::read_pad(user_index, state);
}
}  // namespace xinput1_4

namespace xinput9_1_0 {
std::uint32_t XInputGetState(std::uint32_t user_index, XINPUT_STATE* state) {
    return detail::read_pad(user_index, state);
}
}  // namespace xinput9_1_0

}  // namespace vornsim::os
