/*
 * Stands in for the game's own routines at their addresses in the image. The constructor registers
 * one handler per address, and each handler passes its rva to run(). run() counts the call, faults
 * or returns early when asked to, and otherwise has effect() act on the vehicle world and on raw
 * game memory. Rvas that effect() does not know go on to run_dimension_routine() with the quirks
 * set so far.
 */
#include "sim/game/game_routines.h"

#include "sim/game/dimension_routines.h"

namespace vornsim {

GameRoutines::GameRoutines(const SimImage& image, VehicleWorld& world) : world_(world) {
    std::vector<std::uint64_t> rvas = {
        game_rva::kVehicleFromRef, game_rva::kPlateHolderById,    game_rva::kPlateHolderInner,
        game_rva::kPlateText,      game_rva::kWheelSetById,       game_rva::kWheelByComponent,
        game_rva::kSetSuspensionOffset, game_rva::kApplySuspensionHeight};
    rvas.insert(rvas.end(), std::begin(kDimensionRoutineRvas), std::end(kDimensionRoutineRvas));
    for (std::uint64_t rva : rvas) install(image.base(), rva);
    code_ = std::make_unique<os::RoutineCode>(image.base(), rvas);
}

void GameRoutines::install(std::uint64_t base, std::uint64_t rva) {
    const std::uint64_t address = base + rva;
    // The handler captures this, so every address registered here is kept for the destructor to
    // unregister.
    os::register_routine(address,
                         [this, rva](const os::RoutineArgs& args) { return run(rva, args); });
    addresses_.push_back(address);
}

GameRoutines::~GameRoutines() {
    code_.reset();
    for (std::uint64_t address : addresses_) os::unregister_routine(address);
}

// Both the set that run() checks and code_ hold the fault state, so they have to change together.
void GameRoutines::fail(std::uint64_t rva, bool fail) {
    if (fail)
        failing_.insert(rva);
    else
        failing_.erase(rva);
    code_->set_faulting(rva, fail);
}

void GameRoutines::ignore(std::uint64_t rva, bool ignore) {
    if (ignore)
        ignored_.insert(rva);
    else
        ignored_.erase(rva);
}

std::size_t GameRoutines::calls(std::uint64_t rva) const {
    const auto it = calls_.find(rva);
    return it == calls_.end() ? 0 : it->second;
}

// One action is held per routine: a second one set before the call replaces the first.
void GameRoutines::after_next_call(std::uint64_t rva, std::function<void()> action) {
    after_next_call_[rva] = std::move(action);
}

std::uint64_t GameRoutines::run(std::uint64_t rva, const os::RoutineArgs& args) {
    ++calls_[rva];
    if (failing_.count(rva) != 0) os::raise_access_fault();
    // An ignored call leaves before the pending action is looked up, so that action waits for a
    // call that has its effect.
    if (ignored_.count(rva) != 0) return 0;
    const std::uint64_t result = effect(rva, args);
    if (const auto it = after_next_call_.find(rva); it != after_next_call_.end()) {
        // Moved out and erased before it runs, so the action can call this routine again without
        // repeating itself, or set a new action that stays.
        const std::function<void()> action = std::move(it->second);
        after_next_call_.erase(it);
        action();
    }
    return result;
}

// They read and write game memory directly, as game code does: a protected page faults here too.
std::uint64_t GameRoutines::effect(std::uint64_t rva, const os::RoutineArgs& args) {
    const std::uint64_t a = args.word[0];
    switch (rva) {
        case game_rva::kVehicleFromRef: {
            const SimVehicle* v =
                world_.find(VehicleRef{peek<std::uint64_t>(a), peek<std::uint64_t>(a + 8)});
            return v == nullptr ? 0 : v->objects.vehicle;
        }
        case game_rva::kPlateHolderById:
        case game_rva::kWheelSetById: {
            const auto id = static_cast<std::uint32_t>(a);  // the routine reads only ecx
            if ((id & kVehicleTypeMask) != kVehicleTypeBits) return 0;
            const SimVehicle* v = world_.find_by_id(id);
            if (v == nullptr) return 0;
            return rva == game_rva::kWheelSetById ? v->objects.wheel_set : v->plate->address();
        }
        case game_rva::kPlateHolderInner:
            // The low four bits of the argument are dropped first: 0x1238 reads from the object at
            // 0x1230.
            return peek<std::uint64_t>((a & ~std::uint64_t{0xF}) + plate_field::kInner);
        case game_rva::kPlateText:
            return a + plate_field::kText;
        case game_rva::kWheelByComponent: {
            // Component 30 is slot 0. A component below 30 wraps round, 29 giving 0xFFFFFFFF, so
            // the one comparison with the wheel count refuses both ends.
            const std::uint32_t slot = static_cast<std::uint32_t>(args.word[1]) - 30;
            if (slot >= peek<std::uint32_t>(a + wheel_set_field::kWheelCount)) return 0;
            return peek<std::uint64_t>(peek<std::uint64_t>(a + wheel_set_field::kWheels) +
                                       8 * slot);
        }
        case game_rva::kSetSuspensionOffset:
            poke<float>(a + suspension_field::kHeightOffset, args.real[1]);
            return 0;
        case game_rva::kApplySuspensionHeight: {
            // The argument points at the rig inside the wheel, so taking off the field's offset
            // gives the wheel itself.
            const std::uint64_t wheel = a - wheel_field::kRig;
            poke<float>(a, args.real[1]);
            poke<float>(pose_translation(wheel) + 4, args.real[1]);  // the wheel moves
            return 0;
        }
        default:
            return run_dimension_routine(world_, quirks_, rva, args);
    }
}

}  // namespace vornsim
