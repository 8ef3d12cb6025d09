/*
 * Builds simulated vehicles as raw memory objects linked by pointers at fixed offsets, and keeps
 * the world that owns them. create() and reuse_reference() both go through build(), which places
 * the objects, adds render and collision objects to four-wheel vehicles and enters the result in
 * the id index; the caller then stores it in the owning map. The index holds plain pointers, so
 * remove() drops both entries together. References, vehicle ids and characters draw on one serial
 * counter. The image base is read during build(), so it has to be set before vehicles are created.
 */
#include "sim/game/vehicles.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "sim/game/wheel_sizes.h"

namespace vornsim {

namespace {

constexpr std::uint64_t kModelHolderInBlock = 0x800;  // in the vehicle's block
constexpr std::uint64_t kPlateNextInBlock = 0x100;    // in the plate block: holder, next, inner
constexpr std::uint64_t kPlateInnerInBlock = 0x200;
constexpr std::size_t kRenderAndCollisionObjects = 5;  // the render object, F, G, B, the clones

std::uint64_t build_body(const PlacedObject& object, std::uint32_t id,
                         const VehicleDesign& design) {
    const std::uint64_t body = object.address();
    // The model holder lies inside the body's own block: body + 0x20 points to body + 0x800, and
    // the model is then at body + 0x860.
    poke<std::uint64_t>(body + vehicle_field::kModelHolder, body + kModelHolderInBlock);
    poke<std::uint64_t>(body + kModelHolderInBlock + vehicle_field::kModel, design.model);
    poke<std::uint32_t>(body + vehicle_field::kId, id);
    return body;
}

void build_plate(const PlacedObject& object, const VehicleDesign& design) {
    const std::uint64_t plate = object.address();
    // The text is two pointers away: plate + 0x08 leads to plate + 0x100, the pointer at plate +
    // 0x128 leads to plate + 0x200, and the text starts at plate + 0x280.
    poke<std::uint64_t>(plate + plate_field::kNext, plate + kPlateNextInBlock);
    poke<std::uint64_t>(plate + kPlateNextInBlock + plate_field::kInner,
                        plate + kPlateInnerInBlock);
    // Copies at most eight bytes and adds no terminator.
    std::memcpy(reinterpret_cast<void*>(plate + kPlateInnerInBlock + plate_field::kText),
                design.plate.data(), std::min<std::size_t>(design.plate.size(), 8));
}

}  // namespace

// Members are initialised in declaration order, so the body is the first object taken from the
// placer. build() relies on this when it queues an old body for reuse, and the wheel set's
// initialiser needs the body in place.
SimVehicle::SimVehicle(VehicleRef ref_, std::uint32_t id_, const VehicleDesign& design,
                       ObjectPlacer&& placer)
    : ref(ref_),
      id(id_),
      body(placer.take()),
      plate(placer.take()),
      wheel_set(build_body(*body, id_, design), design, placer) {
    build_plate(*plate, design);
    objects.vehicle = body->address();
    refresh_objects();
}

std::vector<SimBlock*> SimVehicle::blocks() const {
    std::vector<SimBlock*> all = wheel_set.blocks();
    all.push_back(body->block());
    all.push_back(plate->block());
    if (render)
        for (SimBlock* b : render->blocks()) all.push_back(b);
    if (collision)
        for (SimBlock* b : collision->blocks()) all.push_back(b);
    return all;
}

void SimVehicle::refresh_objects() {
    wheel_set.fill(objects);
}

VehicleWorld::VehicleWorld() {
    character_ = EntityRef{0xC4A0000000000000u | next_serial_++, 0x77};
}

// In a new world the character holds serial 1, so the first vehicle gets {0x7E40000000000002,
// 0x1002} and build() takes serial 3 for its id.
VehicleRef VehicleWorld::create(const VehicleDesign& design) {
    const std::uint64_t serial = next_serial_++;
    const VehicleRef ref{0x7E40000000000000u | serial, 0x1000 + serial};
    vehicles_[key_of(ref)] = build(ref, design);
    return ref;
}

std::unique_ptr<SimVehicle> VehicleWorld::build(VehicleRef ref, const VehicleDesign& design,
                                                std::unique_ptr<PlacedObject> body) {
    // The serial fills the 17 bits below the type: upper bits 1 and serial 3 give 0x440003.
    const std::uint32_t id = (design.id_upper_bits << 22) | kVehicleTypeBits |
                             static_cast<std::uint32_t>(next_serial_++ & 0x1FFFF);
    // The body and plate take two of these, which leaves 1 + 2 * wheel_count for the wheel set: 9
    // of 11 with four wheels.
    ObjectPlacer placer(3 + 2 * design.wheel_count, kLargestObject, design.object_offset,
                        design.placement_shuffle);
    if (body) placer.reuse_next(std::move(body));
    auto v = std::make_unique<SimVehicle>(ref, id, design, std::move(placer));
    if (v->wheel_set.size() == 4) {
        std::vector<std::uint64_t> wheels;
        std::array<std::array<float, 2>, 4> sizes{};
        for (std::size_t i = 0; i < 4; ++i) {
            wheels.push_back(v->wheel_set.wheel(i));
            const WheelDimensions d = native_dimensions(wheels[i]);
            // Collision shapes store half the width, so a wheel 0.25 wide gives 0.125.
            sizes[i] = {d[0], d[2] * 0.5f};
            refresh_contact(wheels[i]);
        }
        // Placed off page starts and out of allocation order like the vehicle's other objects.
        ObjectPlacer own(kRenderAndCollisionObjects, page_size(), design.object_offset,
                         design.placement_shuffle);
        v->render = std::make_unique<RenderObject>(image_base_, v->objects.vehicle, wheels,
                                                   design.controllers, own);
        // The archetype is looked up by model alone, so the sizes count only for the first vehicle
        // of a model.
        v->collision = std::make_unique<VehicleCollision>(
            image_base_, archetypes_.of(image_base_, design.model, sizes), wheels, own);
    }
    by_id_[v->id] = v.get();
    return v;
}

void VehicleWorld::remove(VehicleRef ref) {
    SimVehicle& v = at(ref);
    if (occupied_ == ref) occupied_ = VehicleRef{};
    // Comes before the map entry goes, because v dangles once the vehicle is destroyed.
    by_id_.erase(v.id);
    vehicles_.erase(key_of(ref));
}

void VehicleWorld::reuse_reference(VehicleRef ref, const VehicleDesign& design, bool same_address) {
    // Built before the old one goes, so that no new object lands at an old one's address (only
    // the vehicle object, when asked): the allocator's own reuse of freed pages differs between
    // systems and runs.
    std::unique_ptr<PlacedObject> body;
    // The old vehicle has no body from here until remove(), so blocks() must not run on it in
    // between.
    if (same_address) body = std::move(at(ref).body);
    std::unique_ptr<SimVehicle> replacement = build(ref, design, std::move(body));
    // Has to precede the assignment: both vehicles share one key, so remove() would otherwise
    // delete the replacement. A player in the old vehicle is put out, while last_vehicle() now
    // finds the new one.
    remove(ref);
    vehicles_[key_of(ref)] = std::move(replacement);
}

EntityRef VehicleWorld::switch_character() {
    character_ = EntityRef{0xC4A0000000000000u | next_serial_++, 0x77};
    occupied_ = VehicleRef{};
    return character_;
}

void VehicleWorld::enter(VehicleRef ref) {
    // at() throws for an unknown reference before the player's state changes.
    at(ref).driving.engine_on = true;  // the player starts the engine
    occupied_ = ref;
    last_vehicle_ = ref;
}

VehicleRef VehicleWorld::last_vehicle() const {
    return find(last_vehicle_) != nullptr ? last_vehicle_ : VehicleRef{};
}

SimVehicle& VehicleWorld::at(VehicleRef ref) const {
    SimVehicle* v = find(ref);
    if (v == nullptr) throw std::out_of_range("no such vehicle");
    return *v;
}

SimVehicle* VehicleWorld::find(VehicleRef ref) const {
    const auto it = vehicles_.find(key_of(ref));
    return it == vehicles_.end() ? nullptr : it->second.get();
}

SimVehicle* VehicleWorld::find_by_id(std::uint32_t id) const {
    const auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}

// Visits vehicles in the order of their references and returns the first match, or null when there
// is none.
SimVehicle* VehicleWorld::find_if(const std::function<bool(const SimVehicle&)>& match) const {
    for (const auto& entry : vehicles_)
        if (match(*entry.second)) return entry.second.get();
    return nullptr;
}

std::vector<SimBlock*> VehicleWorld::blocks() const {
    std::vector<SimBlock*> all = archetypes_.blocks();
    for (const auto& entry : vehicles_)
        for (SimBlock* block : entry.second->blocks()) all.push_back(block);
    return all;
}

SimBlock& VehicleWorld::block_holding(std::uint64_t address) const {
    for (SimBlock* block : blocks())
        if (block->contains(address)) return *block;
    throw std::out_of_range("no game object at that address");
}

}  // namespace vornsim
