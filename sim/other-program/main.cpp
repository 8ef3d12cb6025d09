// Another program on the desktop, beside the game: it shows one small window (not over the game's)
// and tells the program that started it the window's handle, one line on its standard output.
// It ends when its standard input ends, that is when the starter closes it or itself ends.
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

DWORD WINAPI end_with_input(void* main_thread) {
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &got, nullptr) &&
           got != 0) {
    }
    PostThreadMessageW(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(main_thread)), WM_QUIT,
                       0, 0);
    return 0;
}

}  // namespace

int wmain() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VornSimOtherProgram";
    if (RegisterClassW(&wc) == 0) return 1;
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"another program", WS_POPUP, 0, 0, 120, 60,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    if (window == nullptr) return 1;
    // Shown, not brought to the front: the starter decides what is in front.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    // The starter may bring this window to the front, and later its own back.
    AllowSetForegroundWindow(ASFW_ANY);
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
    std::fflush(stdout);
    // The window gave this thread its message queue, where the quit message goes.
    const HANDLE watcher = CreateThread(
        nullptr, 0, end_with_input,
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(GetCurrentThreadId())), 0, nullptr);
    if (watcher == nullptr) return 1;
    CloseHandle(watcher);
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(window);
    return 0;
}
