#include "sim/game/sim_game.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "sim/os/short_reads.h"

namespace vornsim {

using rakoda::EntityRef;
using rakoda::NativeCallFrame;
using rakoda::VehicleRef;

namespace {

constexpr std::uint64_t kModelHolder = 0x800;  // in the vehicle's block
constexpr std::uint64_t kPlateNext = 0x100;    // in the plate block: holder, next, inner
constexpr std::uint64_t kPlateInner = 0x200;
constexpr std::uint64_t kPlateTextOffset = 0x80;  // from the inner object
constexpr std::uint64_t kStrutInBlock = 0x800;    // a suspension block holds its strut
constexpr std::uint64_t kRigStateInBlock = 0x1800;
constexpr std::uint64_t kSuspensionArray = 0x200;  // in the wheel set's block
constexpr std::uint64_t kWheelArray = 0x300;
constexpr std::uint32_t kPoseSlots = 3;
constexpr float kStrutBase = 0.33f;
constexpr double kPi = 3.14159265358979323846;

std::pair<std::uint64_t, std::uint64_t> key_of(VehicleRef ref) {
    return {ref.first, ref.second};
}

float lateral_position(std::size_t wheel, std::uint32_t count) {
    const float half_track = wheel < 2 ? 0.78f : 0.80f;
    if (count == 3 && wheel == 2) return 0.0f;
    return wheel % 2 == 0 ? -half_track : half_track;
}

void fill_result(NativeCallFrame& frame, EntityRef ref) {
    frame.result_count = 2;
    frame.results[0] = ref.first;
    frame.results[1] = ref.second;
}

void fill_result(NativeCallFrame& frame, std::uint64_t value) {
    frame.result_count = 1;
    frame.results[0] = value;
}

EntityRef argument_ref(const NativeCallFrame& frame) {
    if (frame.argument_count < 2) return {};
    return EntityRef{frame.arguments[0], frame.arguments[1]};
}

void turn_about_vertical(std::uint64_t basis, float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    for (std::uint64_t row = 0; row < 3; ++row) {
        const std::uint64_t at = basis + row * 16;
        const float x = peek<float>(at), z = peek<float>(at + 8);
        poke<float>(at, c * x + s * z);
        poke<float>(at + 8, c * z - s * x);
    }
}

std::uint64_t pose_translation(std::uint64_t wheel) {
    const auto slot = peek<std::uint32_t>(wheel + wheel_field::kPoseIndex);
    return wheel + wheel_field::kPoseTranslation + wheel_field::kPoseStride * slot;
}

}  // namespace

struct SimGame::Vehicle {
    VehicleRef ref;
    std::uint32_t id = 0;
    float speed = 0.0f;
    bool in_use = false;
    std::unique_ptr<SimBlock> body;
    std::unique_ptr<SimBlock> plate;
    std::unique_ptr<SimBlock> wheel_set;
    std::vector<std::unique_ptr<SimBlock>> wheels;
    std::vector<std::unique_ptr<SimBlock>> suspensions;  // each with its strut
    VehicleObjects objects;

    std::vector<SimBlock*> blocks() const {
        std::vector<SimBlock*> all = {body.get(), plate.get(), wheel_set.get()};
        for (const auto& b : wheels) all.push_back(b.get());
        for (const auto& b : suspensions) all.push_back(b.get());
        return all;
    }
    void refresh_objects() {
        objects.wheels.clear();
        objects.suspensions.clear();
        objects.struts.clear();
        for (std::size_t i = 0; i < wheels.size(); ++i) {
            objects.wheels.push_back(wheels[i]->address());
            objects.suspensions.push_back(suspensions[i]->address());
            objects.struts.push_back(suspensions[i]->address() + kStrutInBlock);
        }
    }
    // The wheel set's arrays and each wheel's links to its suspension, strut and rig state.
    void link_wheels() {
        const std::uint64_t ws = wheel_set->address();
        for (std::size_t i = 0; i < wheels.size(); ++i) {
            const std::uint64_t w = wheels[i]->address(), u = suspensions[i]->address();
            poke<std::uint64_t>(w + wheel_field::kSuspension, u);
            poke<std::uint64_t>(w + wheel_field::kRigState, w + kRigStateInBlock);
            poke<std::uint64_t>(u + 0x08, u + kStrutInBlock);
            poke<std::uint64_t>(ws + kSuspensionArray + 8 * i, u);
            poke<std::uint64_t>(ws + kWheelArray + 8 * i, w);
        }
        refresh_objects();
    }
};

SimGame::SimGame(StandInHost& host, Options options) : host_(host) {
    if (options.image_present) {
        image_ = std::make_unique<SimImage>();
        register_routines();
    }
    character_ = EntityRef{0xC4A0000000000000u | next_serial_++, 0x77};
    register_natives();
}

SimGame::~SimGame() {
    for (std::uint64_t hash : natives_) host_.off_native(hash);
    for (std::uint64_t address : routine_addresses_) os::unregister_routine(address);
    os::clear_short_reads();
}

VehicleRef SimGame::create_vehicle(const VehicleDesign& design) {
    const std::uint64_t serial = next_serial_++;
    const VehicleRef ref{0x7E40000000000000u | serial, 0x1000 + serial};
    vehicles_[key_of(ref)] = build_vehicle(ref, design);
    return ref;
}

std::unique_ptr<SimGame::Vehicle> SimGame::build_vehicle(VehicleRef ref, const VehicleDesign& design) {
    auto v = std::make_unique<Vehicle>();
    v->ref = ref;
    v->id = static_cast<std::uint32_t>(0x5000 + next_serial_++);
    v->body = std::make_unique<SimBlock>(page_size());
    v->plate = std::make_unique<SimBlock>(page_size());
    v->wheel_set = std::make_unique<SimBlock>(page_size());
    const std::uint64_t body = v->body->address();
    const std::uint64_t plate = v->plate->address();
    const std::uint64_t ws = v->wheel_set->address();

    poke<std::uint64_t>(body + 0x20, body + kModelHolder);
    poke<std::uint64_t>(body + kModelHolder + 0x60, design.model);
    poke<std::uint32_t>(body + 0x9C, v->id);

    poke<std::uint64_t>(plate + 0x08, plate + kPlateNext);
    poke<std::uint64_t>(plate + kPlateNext + 0x28, plate + kPlateInner);
    std::memcpy(reinterpret_cast<void*>(plate + kPlateInner + kPlateTextOffset), design.plate.data(),
                std::min<std::size_t>(design.plate.size(), 8));

    poke<std::uint64_t>(ws + 0x08, body | 0x5);  // the game keeps tag bits in the owner
    poke<std::uint32_t>(ws + 0x64, design.wheel_count);
    poke<std::uint64_t>(ws + 0x68, ws + kSuspensionArray);
    poke<std::uint32_t>(ws + 0x94, design.wheel_count);
    poke<std::uint64_t>(ws + 0x98, ws + kWheelArray);

    for (std::uint32_t i = 0; i < design.wheel_count; ++i) {
        auto wheel = std::make_unique<SimBlock>(wheel_field::kObjectSize);
        auto suspension = std::make_unique<SimBlock>(page_size());
        const std::uint64_t w = wheel->address(), u = suspension->address();
        const bool front = i < 2;
        const float reference = front ? 0.015f : 0.02f;

        poke<std::uint32_t>(w + wheel_field::kPoseCapacity, 7);
        poke<std::uint32_t>(w + wheel_field::kPoseCount, kPoseSlots);
        poke<std::uint32_t>(w + wheel_field::kPoseIndex, 1 + i % 2);
        for (std::uint32_t k = 0; k < kPoseSlots; ++k) {
            const std::uint64_t basis = w + wheel_field::kPoseBasis + wheel_field::kPoseStride * k;
            for (std::uint64_t row = 0; row < 3; ++row) poke<float>(basis + row * 20, 1.0f);
        }
        poke<float>(pose_translation(w), lateral_position(i, design.wheel_count));
        poke<std::uint64_t>(w + wheel_field::kOwner, body);
        poke<std::uint32_t>(w + wheel_field::kFlags, i % 2 == 0 ? 0x2u : 0x0u);
        poke<std::uint32_t>(w + wheel_field::kRenderId, 0x40 + i);
        const float native[4] = {0.33f, 0.21f, 0.245f, 0.0f};
        std::memcpy(reinterpret_cast<void*>(w + wheel_field::kNativeDimensions), native,
                    sizeof(native));
        poke<float>(w + 0x1284, 0.33f);
        poke<float>(w + 0x1288, 0.21f);
        poke<float>(w + 0x128C, 0.245f);
        poke<float>(w + 0x12A4, 0.29f);
        poke<float>(w + wheel_field::kRig, kStrutBase + reference);
        poke<float>(pose_translation(w) + 4, kStrutBase + reference);

        poke<std::uint64_t>(u + 0x00, body);
        poke<float>(u + 0x48, 0.0f);
        poke<float>(u + 0x4C, reference);
        poke<float>(u + kStrutInBlock + 0x9C, kStrutBase);

        v->wheels.push_back(std::move(wheel));
        v->suspensions.push_back(std::move(suspension));
    }
    v->objects.vehicle = body;
    v->objects.wheel_set = ws;
    v->link_wheels();
    by_id_[v->id] = v.get();
    return v;
}

void SimGame::delete_vehicle(VehicleRef ref) {
    Vehicle& v = vehicle(ref);
    if (occupied_ == ref) occupied_ = VehicleRef{};
    by_id_.erase(v.id);
    vehicles_.erase(key_of(ref));
}

void SimGame::reuse_reference(VehicleRef ref, const VehicleDesign& design) {
    // Built before the old one goes, so the new vehicle never lands at the old object's address.
    std::unique_ptr<Vehicle> replacement = build_vehicle(ref, design);
    delete_vehicle(ref);
    vehicles_[key_of(ref)] = std::move(replacement);
}

EntityRef SimGame::switch_character() {
    character_ = EntityRef{0xC4A0000000000000u | next_serial_++, 0x77};
    occupied_ = VehicleRef{};
    return character_;
}

void SimGame::enter_vehicle(VehicleRef ref) {
    vehicle(ref);
    occupied_ = ref;
    last_vehicle_ = ref;
}

void SimGame::leave_vehicle() {
    occupied_ = VehicleRef{};
}

void SimGame::set_speed(VehicleRef ref, float metres_per_second) {
    vehicle(ref).speed = metres_per_second;
}

void SimGame::set_in_use(VehicleRef ref, bool in_use) {
    vehicle(ref).in_use = in_use;
}

void SimGame::rebuild_wheels(VehicleRef ref) {
    Vehicle& v = vehicle(ref);
    for (std::size_t i = 0; i < v.wheels.size(); ++i) {
        auto wheel = std::make_unique<SimBlock>(v.wheels[i]->size());
        auto suspension = std::make_unique<SimBlock>(v.suspensions[i]->size());
        std::memcpy(reinterpret_cast<void*>(wheel->address()),
                    reinterpret_cast<const void*>(v.wheels[i]->address()), wheel->size());
        std::memcpy(reinterpret_cast<void*>(suspension->address()),
                    reinterpret_cast<const void*>(v.suspensions[i]->address()), suspension->size());
        v.wheels[i] = std::move(wheel);
        v.suspensions[i] = std::move(suspension);
    }
    v.link_wheels();
}

void SimGame::turn_wheel_basis(VehicleRef ref, std::size_t wheel, float degrees) {
    const std::uint64_t w = vehicle(ref).objects.wheels.at(wheel);
    turn_about_vertical(pose_translation(w) - 48, static_cast<float>(degrees * kPi / 180.0));
}

void SimGame::resize_wheel(VehicleRef ref, std::size_t wheel, std::array<float, 4> native) {
    const std::uint64_t w = vehicle(ref).objects.wheels.at(wheel);
    std::memcpy(reinterpret_cast<void*>(w + wheel_field::kNativeDimensions), native.data(),
                sizeof(float) * 4);
}

void SimGame::set_lowered_suspension(VehicleRef ref, bool on) {
    const std::uint64_t flags = vehicle(ref).objects.wheel_set + 0x10;
    const auto value = peek<std::uint32_t>(flags);
    poke<std::uint32_t>(flags, on ? value | 1u : value & ~1u);
}

SimBlock& SimGame::block_holding(std::uint64_t address) const {
    for (const auto& entry : vehicles_)
        for (SimBlock* block : entry.second->blocks())
            if (block->contains(address)) return *block;
    throw std::out_of_range("no game object at that address");
}

void SimGame::set_page_access(std::uint64_t address, PageAccess access) {
    block_holding(address).set_page_access(address, access);
}

void SimGame::unmap_page(std::uint64_t address) {
    block_holding(address).unmap_page(address);
}

void SimGame::fail_routine(std::uint64_t rva, bool fail) {
    if (fail)
        failing_.insert(rva);
    else
        failing_.erase(rva);
}

void SimGame::short_read_at(std::uint64_t address) {
    os::mark_short_read(address);
}

SimGame::Vehicle& SimGame::vehicle(VehicleRef ref) const {
    const auto it = vehicles_.find(key_of(ref));
    if (it == vehicles_.end()) throw std::out_of_range("no such vehicle");
    return *it->second;
}

std::size_t SimGame::routine_calls(std::uint64_t rva) const {
    const auto it = routine_calls_.find(rva);
    return it == routine_calls_.end() ? 0 : it->second;
}

const VehicleObjects& SimGame::objects(VehicleRef ref) const {
    return vehicle(ref).objects;
}

VehicleReport SimGame::report(VehicleRef ref) const {
    const Vehicle& v = vehicle(ref);
    VehicleReport out;
    for (std::size_t i = 0; i < v.wheels.size(); ++i) {
        const std::uint64_t w = v.objects.wheels[i];
        const std::uint64_t translation = pose_translation(w);
        const std::uint64_t third_row = translation - 48 + 32;
        WheelReport r;
        r.x_m = peek<float>(translation);
        r.roll_deg = static_cast<float>(
            std::atan2(peek<float>(third_row), peek<float>(third_row + 8)) * 180.0 / kPi);
        r.height_offset_m = peek<float>(v.objects.suspensions[i] + 0x48);
        out.wheels.push_back(r);
    }
    return out;
}

void SimGame::register_natives() {
    namespace n = rakoda::native;
    const auto on = [this](std::uint64_t hash, NativeHandler handler) {
        host_.on_native(hash, std::move(handler));
        natives_.push_back(hash);
    };
    on(n::kPlayerCharacter, [this](NativeCallFrame& f) {
        fill_result(f, character_);
        return 0;
    });
    on(n::kPlayerIndexCharacter, [this](NativeCallFrame& f) {
        fill_result(f, f.argument_count >= 1 && f.arguments[0] == 0 ? character_ : EntityRef{});
        return 0;
    });
    on(n::kCharacterVehicle, [this](NativeCallFrame& f) {
        fill_result(f, argument_ref(f) == character_ ? occupied_ : VehicleRef{});
        return 0;
    });
    on(n::kPlayerLastVehicle, [this](NativeCallFrame& f) {
        fill_result(f, vehicles_.count(key_of(last_vehicle_)) != 0 ? last_vehicle_ : VehicleRef{});
        return 0;
    });
    on(n::kVehicleExists, [this](NativeCallFrame& f) {
        fill_result(f, vehicles_.count(key_of(argument_ref(f))) != 0 ? 1u : 0u);
        return 0;
    });
    on(n::kVehicleChanged, [](NativeCallFrame& f) {
        f.result_count = 0;
        return 0;
    });
    on(n::kStandDown, [this](NativeCallFrame& f) {
        fill_result(f, stand_down_ ? 1u : 0u);
        return 0;
    });
    on(n::kVehicleSpeed, [this](NativeCallFrame& f) {
        const auto it = vehicles_.find(key_of(argument_ref(f)));
        std::uint32_t bits = 0;
        if (it != vehicles_.end()) std::memcpy(&bits, &it->second->speed, sizeof(bits));
        fill_result(f, bits);
        return 0;
    });
    on(n::kVehicleInUse, [this](NativeCallFrame& f) {
        const auto it = vehicles_.find(key_of(argument_ref(f)));
        fill_result(f, it != vehicles_.end() && it->second->in_use ? 1u : 0u);
        return 0;
    });
}

void SimGame::register_routines() {
    for (std::uint64_t rva :
         {game_rva::kVehicleFromRef, game_rva::kPlateHolderById, game_rva::kPlateHolderInner,
          game_rva::kPlateText, game_rva::kWheelSetById, game_rva::kWheelByComponent,
          game_rva::kSetSuspensionOffset, game_rva::kApplySuspensionHeight}) {
        const std::uint64_t address = image_->base() + rva;
        os::register_routine(
            address, [this, rva](const os::RoutineArgs& args) { return routine(rva, args); });
        routine_addresses_.push_back(address);
    }
}

// What the game's routines do, far enough for a plugin to see their effects. They read and
// write game memory directly, as game code does: a protected page faults here too.
std::uint64_t SimGame::routine(std::uint64_t rva, const os::RoutineArgs& args) {
    ++routine_calls_[rva];
    if (failing_.count(rva) != 0) os::raise_access_fault();
    const std::uint64_t a = args.word[0];
    switch (rva) {
        case game_rva::kVehicleFromRef: {
            const auto it = vehicles_.find({peek<std::uint64_t>(a), peek<std::uint64_t>(a + 8)});
            return it == vehicles_.end() ? 0 : it->second->objects.vehicle;
        }
        case game_rva::kPlateHolderById:
        case game_rva::kWheelSetById: {
            const auto it = by_id_.find(static_cast<std::uint32_t>(a));
            if (it == by_id_.end()) return 0;
            return rva == game_rva::kWheelSetById ? it->second->objects.wheel_set
                                                  : it->second->plate->address();
        }
        case game_rva::kPlateHolderInner:
            return peek<std::uint64_t>((a & ~std::uint64_t{0xF}) + 0x28);
        case game_rva::kPlateText:
            return a + kPlateTextOffset;
        case game_rva::kWheelByComponent: {
            const std::uint32_t slot = static_cast<std::uint32_t>(args.word[1]) - 30;
            if (slot >= peek<std::uint32_t>(a + 0x94)) return 0;
            return peek<std::uint64_t>(peek<std::uint64_t>(a + 0x98) + 8 * slot);
        }
        case game_rva::kSetSuspensionOffset:
            poke<float>(a + 0x48, args.real[1]);
            return 0;
        case game_rva::kApplySuspensionHeight: {
            const std::uint64_t wheel = a - wheel_field::kRig;
            poke<float>(a, args.real[1]);
            poke<float>(pose_translation(wheel) + 4, args.real[1]);  // the wheel moves
            return 0;
        }
        default:
            os::raise_access_fault();
    }
}

}  // namespace vornsim
