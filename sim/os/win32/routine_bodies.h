#pragma once
// Real code behind the entry bytes of the game routines a plugin calls, in memory laid out like
// the supported build's image: each routine runs its entry bytes, then goes on to a target
// function with the routine's own arguments, r11 holding the routine's address. Routines whose
// entry bytes open a frame call the target inside that frame and close it as compiled code does,
// with unwind data registered for them, so that a fault in the target unwinds through real game
// frames; the others end in a jump. Written from the build's published entry bytes.

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

namespace vornsim::os::win32 {

struct RoutineTarget {
    std::uint64_t rva;
    const void* target;
};

class RoutineBodies {
  public:
    // `base` is a reservation of the image's size whose entry bytes are written already; what
    // the bodies need is committed here. Routines not named keep their entry bytes only.
    RoutineBodies(unsigned char* base, std::span<const RoutineTarget> targets);
    ~RoutineBodies();
    RoutineBodies(const RoutineBodies&) = delete;
    RoutineBodies& operator=(const RoutineBodies&) = delete;

    // Every body was laid and the unwind data registered.
    bool ready() const { return ready_; }
    // For a routine whose entry bytes store before its body runs: calling it raises an access
    // violation at its first byte (its entry page is held non-executable, the other routines on
    // it run from a copy), or it runs again. False for the other routines, which fault in their
    // target, and when the page cannot be held.
    bool fault_at_entry(std::uint64_t rva, bool fault);

  private:
    bool lay(std::uint64_t rva, const void* target);
    bool commit(std::uint64_t rva, std::size_t length);
    void put(std::uint64_t rva, std::span<const unsigned char> bytes);
    // At `rva`: r11 = the routine's address, then a jump to (or a call of) the target.
    std::uint64_t put_continuation(std::uint64_t at, std::uint64_t routine, const void* target,
                                   bool call);

    unsigned char* base_;
    std::vector<RUNTIME_FUNCTION> functions_;
    std::vector<std::uint64_t> faulting_at_entry_;
    bool table_added_ = false;
    bool ready_ = false;
};

}  // namespace vornsim::os::win32
