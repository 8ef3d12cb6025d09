#include "sim/game/sim_game.h"

#include "sim/os/short_reads.h"

namespace vornsim {

SimGame::SimGame(StandInHost& host, Options options) : natives_(host, world_) {
    if (options.image_present) {
        image_ = std::make_unique<SimImage>(options.pe_offset);
        routines_ = std::make_unique<GameRoutines>(*image_, world_);
    }
}

SimGame::~SimGame() {
    os::clear_short_reads();
}

void SimGame::rebuild_wheels(VehicleRef ref) {
    SimVehicle& v = world_.at(ref);
    v.wheel_set.rebuild();
    v.refresh_objects();
}

void SimGame::fail_routine(std::uint64_t rva, bool fail) {
    if (routines_) routines_->fail(rva, fail);
}

void SimGame::short_read_at(std::uint64_t address) {
    os::mark_short_read(address);
}

std::size_t SimGame::routine_calls(std::uint64_t rva) const {
    return routines_ ? routines_->calls(rva) : 0;
}

}  // namespace vornsim
