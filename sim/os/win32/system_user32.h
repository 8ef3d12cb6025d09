#pragma once
// user32's own functions, found in the library itself: the desktop's truth and the player's
// hands must not go through this program's import slots, which a plugin may have redirected for
// the game.

#include <windows.h>

namespace vornsim::os::win32 {

struct SystemUser32 {
    SHORT(WINAPI* GetAsyncKeyState)(int);
    BOOL(WINAPI* SetCursorPos)(int, int);
    LRESULT(WINAPI* DispatchMessageW)(const MSG*);
};

const SystemUser32& system_user32();

}  // namespace vornsim::os::win32
