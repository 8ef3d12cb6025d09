/*
 * Puts the simulated game together and passes world events and faults on to its parts. The image
 * comes first, since the routines, the import slots and the input are all built from it. Without
 * an image there are no routines: requests to them are dropped and call counts read 0.
 */
#include "sim/game/sim_game.h"

#include "sim/game/dimension_routines.h"
#include "sim/os/desktop.h"
#include "sim/os/modules.h"
#include "sim/os/short_reads.h"

namespace vornsim {

SimGame::SimGame(StandInHost& host, Options options) : natives_(host, world_) {
    os::reset_desktop();
    if (options.image_present) {
        image_ = std::make_unique<SimImage>(options.pe_offset);
        world_.set_image_base(image_->base());
        routines_ = std::make_unique<GameRoutines>(*image_, world_);
        import_slots_ = game_import_slots(*image_, options.imports);
        // The main module is set before the input is built and stays set until the input is gone.
        os::set_main_module(image_->base());
        input_ = std::make_unique<GameInput>(import_slots_);
    }
}

// The members go after this body in reverse order of declaration, so the natives and the routines
// are gone before the world they refer to.
SimGame::~SimGame() {
    input_.reset();
    os::set_main_module(0);
    os::reset_desktop();
    os::clear_short_reads();
}

void SimGame::rebuild_wheels(VehicleRef ref) {
    SimVehicle& v = world_.at(ref);
    // The rebuild replaces the wheel objects, so the vehicle's recorded objects are refreshed
    // after it, not before.
    v.wheel_set.rebuild();
    v.refresh_objects();
}

void SimGame::fail_routine(std::uint64_t rva, bool fail) {
    if (routines_) routines_->fail(rva, fail);
}

void SimGame::ignore_routine(std::uint64_t rva, bool ignore) {
    if (routines_) routines_->ignore(rva, ignore);
}

void SimGame::resize_wheel(VehicleRef ref, std::size_t wheel, std::array<float, 4> native) {
    mod_shop_resize(world_.at(ref), wheel, native);
}

// Reads straight through each block's address, so a page that is protected or unmapped at that
// moment faults here.
std::vector<std::uint8_t> SimGame::memory() const {
    std::vector<std::uint8_t> bytes;
    for (const SimBlock* block : world_.blocks()) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(block->address());
        bytes.insert(bytes.end(), p, p + block->size());
    }
    return bytes;
}

void SimGame::set_collision_quirk(CollisionQuirk quirk) {
    if (routines_) routines_->set_collision_quirk(quirk);
}

void SimGame::after_next_call(std::uint64_t rva, std::function<void()> action) {
    if (routines_) routines_->after_next_call(rva, std::move(action));
}

void SimGame::set_radii_setter_repoints_collision(bool on) {
    if (routines_) routines_->set_radii_setter_repoints_collision(on);
}

void SimGame::short_read_at(std::uint64_t address) {
    os::mark_short_read(address);
}

void SimGame::end_short_read_at(std::uint64_t address) {
    os::unmark_short_read(address);
}

std::size_t SimGame::routine_calls(std::uint64_t rva) const {
    return routines_ ? routines_->calls(rva) : 0;
}

}  // namespace vornsim
