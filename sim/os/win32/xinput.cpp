// The real XInput libraries under the stand-in's names.
#include "sim/os/xinput.h"

#include <windows.h>
#include <xinput.h>

namespace vornsim::os {

namespace xinput1_4 {
std::uint32_t XInputGetState(std::uint32_t user_index, XINPUT_STATE* state) {
    return ::XInputGetState(user_index, reinterpret_cast<::XINPUT_STATE*>(state));
}
}  // namespace xinput1_4

// One import library per program: the second version answers through the first.
namespace xinput9_1_0 {
std::uint32_t XInputGetState(std::uint32_t user_index, XINPUT_STATE* state) {
    return ::XInputGetState(user_index, reinterpret_cast<::XINPUT_STATE*>(state));
}
}  // namespace xinput9_1_0

}  // namespace vornsim::os
