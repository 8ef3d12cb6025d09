#pragma once
// Two stand-in XInput libraries; both read the same four pads (sim/os/pads.h), as two versions
// installed side by side would. The Windows world has them too: the virtual display has no pad.

#include <cstdint>

namespace vornsim::os {

struct XINPUT_GAMEPAD {
    std::uint16_t wButtons;
    std::uint8_t bLeftTrigger;
    std::uint8_t bRightTrigger;
    std::int16_t sThumbLX;
    std::int16_t sThumbLY;
    std::int16_t sThumbRX;
    std::int16_t sThumbRY;
};
struct XINPUT_STATE {
    std::uint32_t dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};
static_assert(sizeof(XINPUT_STATE) == 16);

// ERROR_BAD_ARGUMENTS and ERROR_DEVICE_NOT_CONNECTED, under names <windows.h> leaves alone.
inline constexpr std::uint32_t kErrorBadArguments = 160;
inline constexpr std::uint32_t kErrorDeviceNotConnected = 1167;
inline constexpr std::uint16_t XINPUT_GAMEPAD_A = 0x1000;
inline constexpr std::uint16_t XINPUT_GAMEPAD_B = 0x2000;
inline constexpr std::uint16_t XINPUT_GAMEPAD_X = 0x4000;
inline constexpr std::uint16_t XINPUT_GAMEPAD_Y = 0x8000;

namespace xinput1_4 {
std::uint32_t XInputGetState(std::uint32_t user_index, XINPUT_STATE* state);
}
namespace xinput9_1_0 {
std::uint32_t XInputGetState(std::uint32_t user_index, XINPUT_STATE* state);
}

}  // namespace vornsim::os
