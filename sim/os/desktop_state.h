#pragma once
// What the stand-in desktop holds, shared by its control side (desktop.cpp) and user32.cpp.
// Every access takes the lock; window procedures are called outside it.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "sim/os/desktop.h"
#include "sim/os/user32.h"

namespace vornsim::os::detail {

struct Window {
    WindowDesign design;
    std::uintptr_t procedure = 0;
};

struct Desktop {
    std::mutex mutex;
    std::map<HWND, Window> windows;
    std::uintptr_t next_window = 0x10010;
    HWND foreground = nullptr;
    user32::POINT cursor{0, 0};
    std::array<bool, 256> down{};
    std::array<bool, 256> toggled{};
    // Messages for this process's windows, oldest first.
    std::deque<user32::MSG> queue;
    // Raw-input records by handle; the oldest are dropped as the game would have read them.
    std::map<std::uintptr_t, user32::RAWINPUT> raw;
    std::uintptr_t next_raw = 0x5000;
    std::set<HWND> refused_procedure_changes;
    bool cursor_queries_fail = false;
    std::size_t program_cursor_moves = 0;
    std::size_t async_key_reads = 0;
};

Desktop& desktop();

}  // namespace vornsim::os::detail
