#pragma once
// The stand-in desktop's control side: windows with their procedures and owners, the foreground,
// and what the user does with keyboard, mouse and pads. Each user action changes the true state
// that the stand-in user32 and XInput report and goes to the foreground window as messages and
// raw input, as Windows would deliver it.

#include <cstddef>
#include <cstdint>

#include "sim/os/user32.h"

namespace vornsim::os {

using user32::HWND;

struct WindowDesign {
    std::uint32_t process_id = 0;
    user32::WNDPROC procedure = nullptr;
    std::int32_t left = 0;  // client area origin on the screen
    std::int32_t top = 0;
    std::int32_t width = 1280;
    std::int32_t height = 720;
};

HWND create_window(const WindowDesign& design);
void destroy_window(HWND window);
// Null leaves no window in the foreground.
void set_foreground_window(HWND window);

std::uint32_t own_process_id();
// A process id that is not this process: another program's windows carry it.
std::uint32_t other_process_id();

// Keys by virtual-key code; the mouse buttons (1 left, 2 right) go through press_button.
void press_key(std::int32_t vk);
void release_key(std::int32_t vk);
bool key_down(std::int32_t vk);
void press_button(std::int32_t vk);
void release_button(std::int32_t vk);
// The cursor in screen coordinates; raw input reports the motion.
void move_cursor(std::int32_t x, std::int32_t y);
user32::POINT cursor();
void turn_wheel(std::int16_t delta, bool horizontal);

struct PadInput {
    bool connected = true;
    std::uint16_t buttons = 0;
    std::uint8_t left_trigger = 0;
    std::uint8_t right_trigger = 0;
    std::int16_t left_x = 0, left_y = 0, right_x = 0, right_y = 0;
};
// Pads 0 to 3; each change is a new packet.
void set_pad(std::uint32_t index, const PadInput& input);
PadInput pad(std::uint32_t index);

// A raw-input record of any kind, as a device would send it; returns its handle.
void* post_raw_input(const user32::RAWINPUT& record);

// Faults.
void refuse_window_procedure_change(HWND window, bool refuse);
void fail_cursor_queries(bool fail);

// SetCursorPos calls that moved the cursor.
std::size_t program_cursor_moves();
// GetAsyncKeyState calls, by any caller.
std::size_t async_key_reads();
// XInputGetState calls of either library, by any caller, connected or not.
std::size_t pad_reads();

// No windows, no keys held, cursor at the origin, pads disconnected, faults cleared.
void reset_desktop();

}  // namespace vornsim::os
