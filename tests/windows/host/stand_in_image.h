#pragma once
// A stand-in for the game's executable image in this process: the supported build's header and
// the entry bytes of every routine the plugin checks, at their offsets from a base the system
// picks. Two routines run: the vehicle lookup (whose fixed entry bytes push, reserve stack and
// call on, so it gets unwind data of its own, as a compiled routine has) and the plate-holder
// lookup; each ends in a host function that decides how it behaves (the code behind their entry
// bytes is the simulated game's, sim/os/win32/routine_bodies.h). Written from the published
// tables, not the plugin's headers.

#include <windows.h>

#include <cstdint>
#include <memory>

#include "sim/os/win32/routine_bodies.h"

namespace host {

struct StandInRoutines {
    // Called with the address of the two words of a vehicle reference.
    std::uint64_t (*vehicle_from_ref)(const std::uint64_t* ref) = nullptr;
    std::uint64_t (*plate_holder_by_id)(std::uint32_t id) = nullptr;
};

class StandInImage {
  public:
    explicit StandInImage(const StandInRoutines& routines);
    ~StandInImage();
    StandInImage(const StandInImage&) = delete;
    StandInImage& operator=(const StandInImage&) = delete;

    // Everything was reserved, committed and registered.
    bool ready() const { return ready_; }
    std::uint64_t base() const { return reinterpret_cast<std::uint64_t>(base_); }

  private:
    bool commit(std::uint64_t rva, std::size_t length, DWORD protection);
    void put(std::uint64_t rva, const void* bytes, std::size_t length);

    unsigned char* base_ = nullptr;
    std::unique_ptr<vornsim::os::win32::RoutineBodies> bodies_;
    bool ready_ = false;
};

}  // namespace host
