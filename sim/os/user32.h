/*
 * Lets code written for the system's user32 be built and called without the system's headers.
 * Callers pass these records by pointer and the functions fill or read them in place, so offsets
 * matter as much as names. The assertions pin the offsets most easily lost, and a field moved or
 * resized stops the build instead of shifting what a caller reads.
 */
#pragma once
// The stand-in user32: the functions a game and a plugin import, with the Windows signatures
// (fixed-width types, the 64-bit layout of every record). The game reaches them through its
// import slots, the plugin through its own calls.

#include <cstddef>
#include <cstdint>

namespace vornsim::os::user32 {

using HWND = void*;
using WNDPROC = std::intptr_t (*)(HWND, std::uint32_t, std::uintptr_t, std::intptr_t);

struct POINT {
    std::int32_t x;
    std::int32_t y;
};
struct RECT {
    std::int32_t left, top, right, bottom;
};
// Four bytes of padding after message bring wParam to 16; pt then starts at 36 and lPrivate fills
// the last four bytes up to 48.
struct MSG {
    HWND hwnd;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::uint32_t time;
    POINT pt;
    std::uint32_t lPrivate;
};
static_assert(sizeof(MSG) == 48 && offsetof(MSG, message) == 8 && offsetof(MSG, wParam) == 16);

// dwSize covers the whole record, this header included: 48 for a mouse record, 40 for a keyboard
// one. dwType tells which member of the union in RAWINPUT is filled.
struct RAWINPUTHEADER {
    std::uint32_t dwType;
    std::uint32_t dwSize;
    void* hDevice;
    std::uintptr_t wParam;
};
struct RAWMOUSE {
    std::uint16_t usFlags;
    // In the Windows record the two button fields share a union with a 32-bit value, which aligns
    // them to 4. Without this field they would start at 2 and the assertion on offset 28 would
    // fail.
    std::uint16_t padding;
    std::uint16_t usButtonFlags;
    // For a wheel event this is a signed distance in an unsigned field: 0xFF88 read as a signed
    // 16-bit value is -120.
    std::uint16_t usButtonData;
    std::uint32_t ulRawButtons;
    std::int32_t lLastX;
    std::int32_t lLastY;
    std::uint32_t ulExtraInformation;
};
struct RAWKEYBOARD {
    std::uint16_t MakeCode;
    std::uint16_t Flags;
    std::uint16_t Reserved;
    std::uint16_t VKey;
    std::uint32_t Message;
    std::uint32_t ExtraInformation;
};
struct RAWHID {
    std::uint32_t dwSizeHid;
    std::uint32_t dwCount;
    // Fixed room for dwSizeHid times dwCount bytes, so at most 16. It makes this record 24 bytes,
    // no larger than RAWMOUSE.
    std::uint8_t bRawData[16];
};
struct RAWINPUT {
    RAWINPUTHEADER header;
    union {
        RAWMOUSE mouse;
        RAWKEYBOARD keyboard;
        RAWHID hid;
    } data;
};
static_assert(sizeof(RAWINPUTHEADER) == 24 && offsetof(RAWINPUT, data) == 24);
static_assert(offsetof(RAWINPUT, data.mouse.usButtonFlags) == 28);
static_assert(offsetof(RAWINPUT, data.mouse.lLastX) == 36 && sizeof(RAWMOUSE) == 24);
static_assert(offsetof(RAWINPUT, data.keyboard.Flags) == 26 && sizeof(RAWKEYBOARD) == 16);

inline constexpr std::uint32_t RIM_TYPEMOUSE = 0;
inline constexpr std::uint32_t RIM_TYPEKEYBOARD = 1;
inline constexpr std::uint32_t RIM_TYPEHID = 2;
inline constexpr std::uint32_t RID_INPUT = 0x10000003;
inline constexpr std::uint32_t RID_HEADER = 0x10000005;
inline constexpr std::int32_t GWLP_WNDPROC = -4;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr std::uint32_t PM_REMOVE = 1;

// Input the game reads; the plugin's guard redirects the game's slots of the first eight.
std::int16_t GetAsyncKeyState(std::int32_t vk);
std::int16_t GetKeyState(std::int32_t vk);
std::int32_t GetKeyboardState(std::uint8_t* state);
std::uint32_t GetRawInputData(void* raw_input, std::uint32_t command, void* data,
                              std::uint32_t* size, std::uint32_t header_size);
std::intptr_t DispatchMessageW(const MSG* msg);
std::intptr_t DispatchMessageA(const MSG* msg);
std::int32_t SetCursorPos(std::int32_t x, std::int32_t y);
std::int32_t PeekMessageW(MSG* msg, HWND window, std::uint32_t first, std::uint32_t last,
                          std::uint32_t remove);
std::int32_t GetCursorPos(POINT* point);

// Windows and their procedures.
HWND GetForegroundWindow();
std::uint32_t GetWindowThreadProcessId(HWND window, std::uint32_t* process_id);
std::int32_t IsWindow(HWND window);
std::intptr_t GetWindowLongPtrW(HWND window, std::int32_t index);
// Returns the procedure it replaced, which the caller keeps to chain to and to put back. As 0 also
// means failure, a caller that must tell them apart sets the last error to 0 first.
std::intptr_t SetWindowLongPtrW(HWND window, std::int32_t index, std::intptr_t value);
std::intptr_t CallWindowProcW(WNDPROC procedure, HWND window, std::uint32_t message,
                              std::uintptr_t wparam, std::intptr_t lparam);
std::intptr_t DefWindowProcW(HWND window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam);
std::int32_t ScreenToClient(HWND window, POINT* point);
std::int32_t GetClientRect(HWND window, RECT* rect);
void SetLastError(std::uint32_t code);
std::uint32_t GetLastError();

}  // namespace vornsim::os::user32
