/*
 * Turns simulated user actions into desktop state plus the messages and raw-input records that
 * follow from them. Each action locks the shared Desktop, updates the key or cursor state first,
 * then queues a window message and a raw record through post and post_raw. Those two helpers
 * expect the lock to be held already and drop their work unless the foreground window belongs to
 * this process, while the state change stays. The remaining functions manage windows, inject
 * faults, read counters and reset the whole desktop.
 */
#include "sim/os/desktop.h"

#include <unistd.h>

#include "sim/os/clock.h"
#include "sim/os/desktop_state.h"
#include "sim/os/pads.h"

namespace vornsim::os {
namespace {

constexpr std::uint32_t WM_INPUT = 0x00FF;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr std::uint32_t WM_MOUSEHWHEEL = 0x020E;
constexpr std::int32_t VK_MENU = 0x12;
constexpr std::int32_t VK_F10 = 0x79;
constexpr std::size_t kRawRecordsKept = 512;
constexpr std::uint16_t RI_MOUSE_WHEEL = 0x0400;
constexpr std::uint16_t RI_MOUSE_HWHEEL = 0x0800;

using detail::Desktop;

// A handle missing from the map counts as not owned, so a stale one is harmless here.
bool owned_by_this_process(const Desktop& d, HWND window) {
    const auto it = d.windows.find(window);
    return it != d.windows.end() && it->second.design.process_id == own_process_id();
}

// Messages go to the foreground window; another program's messages never reach this process.
void post(Desktop& d, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    if (d.foreground == nullptr || !owned_by_this_process(d, d.foreground)) return;
    // The message carries the simulated time, cut to 32 bits, and the cursor as it is now, so
    // callers update the state before posting.
    d.queue.push_back(user32::MSG{d.foreground, message, wparam, lparam,
                                  static_cast<std::uint32_t>(tick_count_ms()), d.cursor, 0});
}

// Raw input reaches the foreground process only, as a WM_INPUT naming the record.
void post_raw(Desktop& d, const user32::RAWINPUT& record) {
    // Checked before storing, so that no record is kept for which post would then drop the
    // WM_INPUT.
    if (d.foreground == nullptr || !owned_by_this_process(d, d.foreground)) return;
    const std::uintptr_t handle = d.next_raw++;
    d.raw[handle] = record;
    // Handles only grow and the map is ordered by them, so the first entry is the oldest: storing
    // a 513th record drops the lowest handle.
    if (d.raw.size() > kRawRecordsKept) d.raw.erase(d.raw.begin());
    post(d, WM_INPUT, 0, static_cast<std::intptr_t>(handle));
}

user32::RAWINPUT mouse_record(std::uint16_t button_flags, std::uint16_t button_data,
                              std::int32_t dx, std::int32_t dy) {
    user32::RAWINPUT r{};
    r.header.dwType = user32::RIM_TYPEMOUSE;
    r.header.dwSize = 48;
    r.data.mouse.usButtonFlags = button_flags;
    r.data.mouse.usButtonData = button_data;
    r.data.mouse.lLastX = dx;
    r.data.mouse.lLastY = dy;
    return r;
}

void key_edge(std::int32_t vk, bool down) {
    if (vk < 0 || vk > 255) return;
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    // Only a change of state makes messages; pressing a held key again is ignored, so there is no
    // auto-repeat.
    if (d.down[vk] == down) return;
    d.down[vk] = down;
    // The toggle state flips on the press alone, as Caps Lock does; the release leaves it.
    if (down) d.toggled[vk] = !d.toggled[vk];
    // The key's own state is already updated, so when Alt is released down[VK_MENU] is false; the
    // separate test of vk still makes that release a system message.
    const bool system = d.down[VK_MENU] || vk == VK_MENU || vk == VK_F10;
    const std::uint32_t message =
        down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // The low word is a repeat count of 1; a release also sets bits 30 and 31, the previous-state
    // and transition flags.
    post(d, message, static_cast<std::uintptr_t>(vk),
         down ? 1 : static_cast<std::intptr_t>(0xC0000001));
    user32::RAWINPUT r{};
    r.header.dwType = user32::RIM_TYPEKEYBOARD;
    r.header.dwSize = 40;
    r.data.keyboard.MakeCode = static_cast<std::uint16_t>(vk);
    // Flag 1 marks a release (RI_KEY_BREAK); 0 is a press.
    r.data.keyboard.Flags = down ? 0 : 1;
    r.data.keyboard.VKey = static_cast<std::uint16_t>(vk);
    r.data.keyboard.Message = message;
    post_raw(d, r);
}

// Button down and up messages and raw flags of the left and right button.
struct ButtonCodes {
    std::uint32_t down_message, up_message;
    std::uint16_t down_flag, up_flag;
};
ButtonCodes button_codes(std::int32_t vk) {
    // Code 2 is the right button; every other code gets the left button's values.
    if (vk == 2) return {0x0204, 0x0205, 0x0004, 0x0008};
    return {0x0201, 0x0202, 0x0001, 0x0002};
}

void button_edge(std::int32_t vk, bool down) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    if (d.down[vk] == down) return;
    d.down[vk] = down;
    const ButtonCodes codes = button_codes(vk);
    // Packs y into the high word and x into the low one: a cursor at (5, 2) gives 0x20005. The
    // mask keeps a negative x from overwriting y.
    post(d, down ? codes.down_message : codes.up_message, 0,
         (d.cursor.y << 16) | (d.cursor.x & 0xFFFF));
    post_raw(d, mouse_record(down ? codes.down_flag : codes.up_flag, 0, 0, 0));
}

}  // namespace

namespace detail {
// One instance for the whole process, built on first use.
Desktop& desktop() {
    static Desktop d;
    return d;
}
}  // namespace detail

HWND create_window(const WindowDesign& design) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    HWND window = reinterpret_cast<HWND>(d.next_window);
    // The counter never goes back, not even in reset_desktop, so a destroyed window's handle is
    // not given to a new one.
    d.next_window += 0x10;
    d.windows[window] = detail::Window{design, reinterpret_cast<std::uintptr_t>(design.procedure)};
    return window;
}

void destroy_window(HWND window) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    d.windows.erase(window);
    if (d.foreground == window) d.foreground = nullptr;
    // Messages still queued for the window go with it, so none is left naming a dead handle.
    std::erase_if(d.queue, [window](const user32::MSG& m) { return m.hwnd == window; });
}

void set_foreground_window(HWND window) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    // An unknown handle clears the foreground instead of keeping the previous window there.
    d.foreground = d.windows.count(window) != 0 ? window : nullptr;
}

std::uint32_t own_process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

std::uint32_t other_process_id() {
    // Differs from the own id by construction; no such process needs to exist.
    return own_process_id() + 4;
}

void press_key(std::int32_t vk) {
    key_edge(vk, true);
}
void release_key(std::int32_t vk) {
    key_edge(vk, false);
}
void press_button(std::int32_t vk) {
    button_edge(vk, true);
}
void release_button(std::int32_t vk) {
    button_edge(vk, false);
}

bool key_down(std::int32_t vk) {
    if (vk < 0 || vk > 255) return false;
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    return d.down[vk];
}

void move_cursor(std::int32_t x, std::int32_t y) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    // Raw input reports relative motion, so the difference is taken before the cursor is
    // overwritten: from (10, 10) to (13, 8) it is 3 and -2.
    const std::int32_t dx = x - d.cursor.x, dy = y - d.cursor.y;
    // A cursor that stays where it is makes no message, as on Windows.
    if (dx == 0 && dy == 0) return;
    d.cursor = {x, y};
    post(d, WM_MOUSEMOVE, 0, 0);
    post_raw(d, mouse_record(0, 0, dx, dy));
}

user32::POINT cursor() {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    return d.cursor;
}

void turn_wheel(std::int16_t delta, bool horizontal) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    // The delta sits in the high word. Going through uint16_t first keeps a negative one from
    // sign-extending: -120 becomes 0xFF88, then 0xFF880000.
    const auto high = static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16;
    post(d, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, high, 0);
    post_raw(d, mouse_record(horizontal ? RI_MOUSE_HWHEEL : RI_MOUSE_WHEEL,
                             static_cast<std::uint16_t>(delta), 0, 0));
}

// Only stores the record and hands back its handle: no WM_INPUT is queued and the foreground is
// not consulted.
void* post_raw_input(const user32::RAWINPUT& record) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    const std::uintptr_t handle = d.next_raw++;
    d.raw[handle] = record;
    return reinterpret_cast<void*>(handle);
}

void refuse_window_procedure_change(HWND window, bool refuse) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    if (refuse)
        d.refused_procedure_changes.insert(window);
    else
        d.refused_procedure_changes.erase(window);
}

void fail_cursor_queries(bool fail) {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    d.cursor_queries_fail = fail;
}

std::size_t program_cursor_moves() {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    return d.program_cursor_moves;
}

std::size_t async_key_reads() {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    return d.async_key_reads;
}

void reset_desktop() {
    Desktop& d = detail::desktop();
    std::lock_guard lock(d.mutex);
    d.windows.clear();
    d.foreground = nullptr;
    d.cursor = {0, 0};
    d.down.fill(false);
    d.toggled.fill(false);
    d.queue.clear();
    d.raw.clear();
    d.refused_procedure_changes.clear();
    d.cursor_queries_fail = false;
    d.program_cursor_moves = 0;
    d.async_key_reads = 0;
    // Takes the pads' own lock while the desktop's is held; the pad functions never take the
    // desktop's, so the order cannot invert.
    detail::reset_pads();
}

}  // namespace vornsim::os
