#pragma once
// The game routines a plugin calls, installed at their addresses in the image: effects far
// enough for a plugin to see them, and faults on request.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "sim/game/sim_image.h"
#include "sim/game/vehicles.h"
#include "sim/game/wheel_collision.h"
#include "sim/os/routine_code.h"
#include "sim/os/routines.h"

namespace vornsim {

class GameRoutines {
  public:
    GameRoutines(const SimImage& image, VehicleWorld& world);
    ~GameRoutines();
    GameRoutines(const GameRoutines&) = delete;
    GameRoutines& operator=(const GameRoutines&) = delete;

    void fail(std::uint64_t rva, bool fail);
    // The routine at `rva` returns at once, having done nothing.
    void ignore(std::uint64_t rva, bool ignore);
    void set_collision_quirk(CollisionQuirk quirk) { quirks_.collision = quirk; }
    void set_radii_setter_repoints_collision(bool on) {
        quirks_.radii_setter_repoints_collision = on;
    }
    // How often the routine at `rva` was called, faulting calls included.
    std::size_t calls(std::uint64_t rva) const;
    // Runs `action` once, right after the next call of the routine at `rva` has had its effect:
    // what else the game changes while it runs.
    void after_next_call(std::uint64_t rva, std::function<void()> action);

  private:
    void install(std::uint64_t base, std::uint64_t rva);
    std::uint64_t run(std::uint64_t rva, const os::RoutineArgs& args);
    std::uint64_t effect(std::uint64_t rva, const os::RoutineArgs& args);

    VehicleWorld& world_;
    std::set<std::uint64_t> failing_;
    std::set<std::uint64_t> ignored_;
    GameQuirks quirks_;
    std::map<std::uint64_t, std::size_t> calls_;
    std::map<std::uint64_t, std::function<void()>> after_next_call_;
    std::vector<std::uint64_t> addresses_;
    std::unique_ptr<os::RoutineCode> code_;
};

}  // namespace vornsim
