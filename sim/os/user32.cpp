/*
 * Answers user32 calls from one in-memory desktop: key tables, a message queue, raw-input records,
 * the cursor, and windows with their procedures. The functions that touch this state hold its
 * mutex while they do, so an answer is one consistent snapshot. Dispatching is split in two: the
 * procedure is looked up under the lock and run after it is let go. Some failed window calls leave
 * a code in a per-thread error slot, and success leaves that slot as it was.
 */
#include "sim/os/user32.h"

#include <cstring>

#include "sim/os/desktop_state.h"

namespace vornsim::os::user32 {
namespace {

using detail::Desktop;

thread_local std::uint32_t last_error = 0;

constexpr std::uint32_t kHeaderSize = sizeof(RAWINPUTHEADER);
constexpr std::uint32_t kFailed = 0xFFFFFFFF;

// Takes no lock, so the caller must already hold the mutex. The pointer leads into the map and
// must not be used once the lock is gone.
detail::Window* find(Desktop& d, HWND window) {
    const auto it = d.windows.find(window);
    return it == d.windows.end() ? nullptr : &it->second;
}

bool valid_key(std::int32_t vk) {
    return vk >= 0 && vk < 256;
}

// A null message, an unknown window and an empty procedure all give 0, which a caller cannot tell
// from a procedure that returned 0.
std::intptr_t dispatch(const MSG* msg) {
    if (msg == nullptr) return 0;
    WNDPROC procedure = nullptr;
    {
        Desktop& d = detail::desktop();
        std::lock_guard lock(d.mutex);
        const detail::Window* w = find(d, msg->hwnd);
        if (w == nullptr) return 0;
        // Copied out so that the call below needs neither the lock nor the window's entry. A
        // procedure swapped in between takes effect from the next message.
        procedure = reinterpret_cast<WNDPROC>(w->procedure);
    }
    // Called outside the lock: a procedure calls back into the system.
    return procedure == nullptr ? 0 : procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

}  // namespace

std::int16_t GetAsyncKeyState(std::int32_t vk) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    // Counted before the key is checked, so a read of key 300 counts too.
    ++d.async_key_reads;
    // A held key gives 0x8000, which is -32768 as a signed value, so a test for a negative result
    // works as well as a bit test.
    return valid_key(vk) && d.down[vk] ? static_cast<std::int16_t>(0x8000) : 0;
}

std::int16_t GetKeyState(std::int32_t vk) {
    if (!valid_key(vk)) return 0;
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    // A held key with its toggle on gives 0x8001; once let go, with the toggle still on, it gives
    // 1.
    return static_cast<std::int16_t>((d.down[vk] ? 0x8000 : 0) | (d.toggled[vk] ? 1 : 0));
}

std::int32_t GetKeyboardState(std::uint8_t* state) {
    if (state == nullptr) return 0;
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    // The caller's buffer must have room for 256 bytes. These are GetKeyState's two bits in one
    // byte: held and toggled is 0x81.
    for (std::size_t vk = 0; vk < 256; ++vk)
        state[vk] = static_cast<std::uint8_t>((d.down[vk] ? 0x80 : 0) | (d.toggled[vk] ? 1 : 0));
    return 1;
}

std::uint32_t GetRawInputData(void* raw_input, std::uint32_t command, void* data,
                              std::uint32_t* size, std::uint32_t header_size) {
    if (header_size != kHeaderSize || size == nullptr) return kFailed;
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    const auto it = d.raw.find(reinterpret_cast<std::uintptr_t>(raw_input));
    if (it == d.raw.end()) return kFailed;
    const RAWINPUT& record = it->second;
    std::uint32_t length = 0;
    // The full length is what the record says of itself, so dwSize must not exceed the stored
    // record, or the copy below would read past it.
    if (command == RID_INPUT)
        length = record.header.dwSize;
    else if (command == RID_HEADER)
        length = kHeaderSize;
    else
        return kFailed;
    // A null buffer asks for the size: the length goes to size and the result is 0, so callers
    // test for failure against 0xFFFFFFFF.
    if (data == nullptr) {
        *size = length;
        return 0;
    }
    if (*size < length) return kFailed;
    std::memcpy(data, &record, length);
    return length;
}

std::intptr_t DispatchMessageW(const MSG* msg) {
    return dispatch(msg);
}

std::intptr_t DispatchMessageA(const MSG* msg) {
    return dispatch(msg);
}

std::int32_t SetCursorPos(std::int32_t x, std::int32_t y) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    d.cursor = {x, y};
    ++d.program_cursor_moves;
    return 1;
}

std::int32_t PeekMessageW(MSG* msg, HWND window, std::uint32_t, std::uint32_t,
                          std::uint32_t remove) {
    if (msg == nullptr) return 0;
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    for (auto it = d.queue.begin(); it != d.queue.end(); ++it) {
        // A null window matches every message, and the message range is ignored.
        if (window != nullptr && it->hwnd != window) continue;
        *msg = *it;
        // The erase invalidates the iterator; the return right after it keeps the loop from using
        // it again.
        if ((remove & PM_REMOVE) != 0) d.queue.erase(it);
        return 1;
    }
    return 0;
}

std::int32_t GetCursorPos(POINT* point) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    // The same flag makes ScreenToClient and GetClientRect fail, and none of the three sets the
    // error code.
    if (point == nullptr || d.cursor_queries_fail) return 0;
    *point = d.cursor;
    return 1;
}

HWND GetForegroundWindow() {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    return d.foreground;
}

std::uint32_t GetWindowThreadProcessId(HWND window, std::uint32_t* process_id) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    const detail::Window* w = find(d, window);
    if (w == nullptr) {
        last_error = ERROR_INVALID_WINDOW_HANDLE;
        return 0;
    }
    if (process_id != nullptr) *process_id = w->design.process_id;
    return w->design.process_id + 1;  // the window's thread; never 0
}

std::int32_t IsWindow(HWND window) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    return find(d, window) != nullptr ? 1 : 0;
}

std::intptr_t GetWindowLongPtrW(HWND window, std::int32_t index) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    const detail::Window* w = find(d, window);
    if (w == nullptr || index != GWLP_WNDPROC) {
        last_error = ERROR_INVALID_WINDOW_HANDLE;
        return 0;
    }
    return static_cast<std::intptr_t>(w->procedure);
}

// As on Windows, another process's window and a refused window keep their procedure.
std::intptr_t SetWindowLongPtrW(HWND window, std::int32_t index, std::intptr_t value) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    detail::Window* w = find(d, window);
    if (w == nullptr || index != GWLP_WNDPROC) {
        last_error = ERROR_INVALID_WINDOW_HANDLE;
        return 0;
    }
    // The window must be known to exist before its owner is read, so an unknown window reports
    // 1400 and another process's window reports 5.
    if (w->design.process_id != own_process_id() || d.refused_procedure_changes.count(window)) {
        last_error = ERROR_ACCESS_DENIED;
        return 0;
    }
    const std::uintptr_t previous = w->procedure;
    w->procedure = static_cast<std::uintptr_t>(value);
    return static_cast<std::intptr_t>(previous);
}

std::intptr_t CallWindowProcW(WNDPROC procedure, HWND window, std::uint32_t message,
                              std::uintptr_t wparam, std::intptr_t lparam) {
    return procedure == nullptr ? 0 : procedure(window, message, wparam, lparam);
}

std::intptr_t DefWindowProcW(HWND, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return 0;
}

std::int32_t ScreenToClient(HWND window, POINT* point) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    const detail::Window* w = find(d, window);
    if (w == nullptr || point == nullptr || d.cursor_queries_fail) return 0;
    // With the window at 100,50 the screen point 130,90 becomes 30,40. A point left of or above
    // the window comes out negative and still succeeds.
    point->x -= w->design.left;
    point->y -= w->design.top;
    return 1;
}

std::int32_t GetClientRect(HWND window, RECT* rect) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    const detail::Window* w = find(d, window);
    if (w == nullptr || rect == nullptr || d.cursor_queries_fail) return 0;
    *rect = RECT{0, 0, w->design.width, w->design.height};
    return 1;
}

void SetLastError(std::uint32_t code) {
    last_error = code;
}

std::uint32_t GetLastError() {
    return last_error;
}

}  // namespace vornsim::os::user32
