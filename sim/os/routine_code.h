#pragma once
// The code at the game routines' addresses in its image, for as long as the image holds them.
// On Linux the plugin's platform code hands each call to the routine registry itself, so there
// is none; on Windows the plugin calls the address, and real code behind the entry bytes leads
// into the registry with the call's arguments.

#include <cstdint>
#include <memory>
#include <vector>

namespace vornsim::os {

class RoutineCode {
  public:
    // `image_base`: the image, its entry bytes written; `rvas`: the routines installed there.
    // Raises std::runtime_error when the code cannot be laid.
    RoutineCode(std::uint64_t image_base, const std::vector<std::uint64_t>& rvas);
    ~RoutineCode();
    RoutineCode(const RoutineCode&) = delete;
    // The routine at `rva` is told to fault (its handler raises the fault) or no longer; where
    // real code at the address would have an effect before reaching the handler, the fault
    // comes first.
    void set_faulting(std::uint64_t rva, bool faulting);
    RoutineCode& operator=(const RoutineCode&) = delete;

  private:
    struct Laid;
    std::unique_ptr<Laid> laid_;
};

}  // namespace vornsim::os
