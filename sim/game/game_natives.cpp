/*
 * Answers script native calls from the current state of a VehicleWorld. Each handler takes its
 * arguments from the call frame, asks the world at the time of the call and writes the result
 * count and values back into the frame. The constructor registers them through on(), which
 * remembers each hash so that the destructor can take it off the host again. Host and world are
 * held by reference and pointer, so both must outlive this object.
 */
#include "sim/game/game_natives.h"

#include "sim/game/native_hashes.h"

namespace vornsim {

using abi::NativeCallFrame;

namespace {

// A ref fills two result words; an empty one still counts as two.
void fill_result(NativeCallFrame& frame, EntityRef ref) {
    frame.result_count = 2;
    frame.results[0] = ref.first;
    frame.results[1] = ref.second;
}

void fill_result(NativeCallFrame& frame, std::uint64_t value) {
    frame.result_count = 1;
    frame.results[0] = value;
}

// Too few arguments give an empty ref, so words beyond argument_count are not read.
EntityRef argument_ref(const NativeCallFrame& frame) {
    if (frame.argument_count < 2) return {};
    return EntityRef{frame.arguments[0], frame.arguments[1]};
}

}  // namespace

GameNatives::GameNatives(StandInHost& host, VehicleWorld& world) : host_(host) {
    namespace n = native_hash;
    VehicleWorld* w = &world;
    on(n::kPlayerCharacter, [w](NativeCallFrame& f) {
        fill_result(f, w->character());
        return 0;
    });
    on(n::kPlayerIndexCharacter, [w](NativeCallFrame& f) {
        // Index 0 is the one player; another index, or none, gets an empty ref.
        fill_result(f, f.argument_count >= 1 && f.arguments[0] == 0 ? w->character() : EntityRef{});
        return 0;
    });
    on(n::kCharacterVehicle, [w](NativeCallFrame& f) {
        fill_result(f, argument_ref(f) == w->character() ? w->occupied() : EntityRef{});
        return 0;
    });
    on(n::kPlayerLastVehicle, [w](NativeCallFrame& f) {
        fill_result(f, w->last_vehicle());
        return 0;
    });
    on(n::kVehicleExists, [w](NativeCallFrame& f) {
        fill_result(f, w->find(argument_ref(f)) != nullptr ? 1u : 0u);
        return 0;
    });
    // Accepts the call and returns no values.
    on(n::kVehicleChanged, [](NativeCallFrame& f) {
        f.result_count = 0;
        return 0;
    });
    on(n::kStandDown, [w](NativeCallFrame& f) {
        fill_result(f, w->stand_down() ? 1u : 0u);
        return 0;
    });
    on(n::kVehicleSpeed, [w](NativeCallFrame& f) {
        const SimVehicle* v = w->find(argument_ref(f));
        // A ref that matches no vehicle answers 0 instead of failing the call.
        fill_result(f, v != nullptr ? speed_answer(v->driving) : 0u);
        return 0;
    });
    on(n::kVehicleInUse, [w](NativeCallFrame& f) {
        const SimVehicle* v = w->find(argument_ref(f));
        fill_result(f, v != nullptr && v->driving.engine_on ? 1u : 0u);
        return 0;
    });
}

GameNatives::~GameNatives() {
    for (std::uint64_t hash : hashes_) host_.off_native(hash);
}

void GameNatives::on(std::uint64_t hash, NativeHandler handler) {
    host_.on_native(hash, std::move(handler));
    hashes_.push_back(hash);
}

}  // namespace vornsim
