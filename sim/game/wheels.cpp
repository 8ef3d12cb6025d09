/*
 * Lays out a vehicle's wheels and suspensions as raw fields in simulated memory and reads them
 * back for reports. The WheelSet constructor takes the blocks, build_wheel() fills in the design's
 * values, and link() then writes the addresses that tie the blocks together. That split lets
 * rebuild() swap in copied blocks and set the addresses anew. A wheel's current pose is found
 * through its pose index, so the index must be written before any translation or basis is looked
 * up.
 */
#include "sim/game/wheels.h"

#include <cmath>
#include <cstring>

namespace vornsim {
namespace {

constexpr std::uint64_t kStrutInBlock = 0x800;
constexpr std::uint64_t kRigStateInBlock = 0x1800;
constexpr std::uint64_t kSuspensionArray = 0x200;  // in the wheel set's block
constexpr std::uint64_t kWheelArray = 0x300;
constexpr std::uint32_t kPoseSlots = 3;
constexpr float kStrutBase = 0.33f;
constexpr double kPi = 3.14159265358979323846;

// Even wheels sit at negative x, odd ones at positive x. With three wheels, wheel 2 stands on the
// centre line; with four, a rear half track of 0.8 puts wheel 2 at -0.8 and wheel 3 at 0.8.
float lateral_position(std::size_t wheel, const VehicleDesign& design) {
    if (design.wheel_count == 3 && wheel == 2) return 0.0f;
    const float half_track = wheel < 2 ? design.front_half_track_m : design.rear_half_track_m;
    return wheel % 2 == 0 ? -half_track : half_track;
}

float radians(float degrees) {
    return static_cast<float>(degrees * kPi / 180.0);
}

// Mixes x and z within each row and leaves y and the fourth float alone. On an identity basis the
// third row becomes (sin a, 0, cos a), the same form camber gives it, so a turn adds to the
// camber.
void turn_about_vertical(std::uint64_t basis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    for (std::uint64_t row = 0; row < 3; ++row) {
        const std::uint64_t at = basis + row * 16;
        const float x = peek<float>(at), z = peek<float>(at + 8);
        poke<float>(at, c * x + s * z);
        poke<float>(at + 8, c * z - s * x);
    }
}

// The basis the game builds a wheel with: toe applied to the rows of a cambered basis, mirrored
// on the left (even) wheels.
void write_built_basis(std::uint64_t basis, std::size_t wheel, const VehicleDesign& design) {
    const float side = wheel % 2 == 0 ? -1.0f : 1.0f;
    const float b = radians(design.camber_deg) * side, t = radians(design.toe_deg) * side;
    const float cb = std::cos(b), sb = std::sin(b), ct = std::cos(t), st = std::sin(t);
    const float cambered[3][3] = {{cb, 0.0f, -sb}, {0.0f, 1.0f, 0.0f}, {sb, 0.0f, cb}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            float v = cambered[row][col];
            // Rows 0 and 1 are both mixed from the cambered values, not from what was already
            // written. Toe never touches row 2, which is why report() can read the camber back
            // from it.
            if (row == 0) v = ct * cambered[0][col] + st * cambered[1][col];
            if (row == 1) v = ct * cambered[1][col] - st * cambered[0][col];
            poke<float>(basis + row * 16 + col * 4, v + 0.0f);  // no negative zeros
        }
        poke<float>(basis + row * 16 + 12, design.basis_w);
    }
}

void build_wheel(std::uint64_t w, std::uint64_t u, std::uint64_t body, std::size_t i,
                 const VehicleDesign& design) {
    const bool front = i < 2;
    const float reference = design.height_reference_m[front ? 0 : 1];

    poke<std::uint32_t>(w + wheel_field::kPoseCapacity, 7);
    poke<std::uint32_t>(w + wheel_field::kPoseCount, kPoseSlots);
    // Even wheels use slot 1, odd wheels slot 2. The loop below gives every slot the basis, but
    // only the current slot gets a translation, because pose_translation() follows this index.
    poke<std::uint32_t>(w + wheel_field::kPoseIndex, static_cast<std::uint32_t>(1 + i % 2));
    for (std::uint32_t k = 0; k < kPoseSlots; ++k)
        write_built_basis(w + wheel_field::kPoseBasis + wheel_field::kPoseStride * k, i, design);
    poke<float>(pose_translation(w), lateral_position(i, design));
    poke<std::uint64_t>(w + wheel_field::kOwner, body);
    poke<std::uint32_t>(w + wheel_field::kFlags, i % 2 == 0 ? 0x2u : 0x0u);
    poke<std::uint32_t>(w + wheel_field::kRenderId, static_cast<std::uint32_t>(0x40 + i));
    const std::array<float, 4>& native = front ? design.front_wheel : design.rear_wheel;
    std::memcpy(reinterpret_cast<void*>(w + wheel_field::kNativeDimensions), native.data(),
                sizeof(native));
    // The game's auxiliary dimensions: two follow the radii, one the width, one the radius.
    poke<float>(w + 0x1284, native[0]);
    poke<float>(w + 0x1288, native[1]);
    poke<float>(w + 0x128C, native[2]);
    poke<float>(w + 0x12A4, 0.88f * native[0]);
    // The same three terms are stored apart in the suspension and strut below, so the sum and its
    // parts must change together: 0.33 with offset -0.02 and reference 0.05 gives 0.36.
    const float height = kStrutBase + design.height_offset_m + reference;
    poke<float>(w + wheel_field::kRig, height);
    poke<float>(pose_translation(w) + 4, height);

    poke<std::uint64_t>(u + suspension_field::kOwner, body);
    poke<float>(u + suspension_field::kHeightOffset, design.height_offset_m);
    poke<float>(u + suspension_field::kReference, reference);
    // The strut lies inside the suspension's block. The qualified kStrutBase is a field offset,
    // the plain one the 0.33 written there.
    poke<float>(u + kStrutInBlock + suspension_field::kStrutBase, kStrutBase);
}

std::uint64_t pose_translation_in_slot(std::uint64_t wheel, std::uint32_t slot) {
    return wheel + wheel_field::kPoseTranslation + wheel_field::kPoseStride * slot;
}

}  // namespace

std::uint64_t pose_translation(std::uint64_t wheel) {
    return pose_translation_in_slot(wheel, peek<std::uint32_t>(wheel + wheel_field::kPoseIndex));
}

bool look_up_pose_translation(std::uint64_t wheel, std::uint64_t& translation) {
    std::uint32_t slot = 0;
    if (!look(wheel + wheel_field::kPoseIndex, slot)) return false;
    translation = pose_translation_in_slot(wheel, slot);
    return true;
}

WheelSet::WheelSet(std::uint64_t body, const VehicleDesign& design, ObjectPlacer& placer)
    : block_(placer.take()) {
    const std::uint64_t ws = address();
    poke<std::uint64_t>(ws + wheel_set_field::kOwner, body | 0x5);  // the game keeps tag bits
    poke<std::uint32_t>(ws + wheel_set_field::kSuspensionCount, design.wheel_count);
    // The suspension pointers start at 0x200 and the wheel pointers at 0x300, which leaves room
    // for 32 entries of 8 bytes.
    poke<std::uint64_t>(ws + wheel_set_field::kSuspensions, ws + kSuspensionArray);
    poke<std::uint32_t>(ws + wheel_set_field::kWheelCount, design.wheel_count);
    poke<std::uint64_t>(ws + wheel_set_field::kWheels, ws + kWheelArray);
    for (std::uint32_t i = 0; i < design.wheel_count; ++i) {
        auto wheel = placer.take();
        auto suspension = placer.take();
        build_wheel(wheel->address(), suspension->address(), body, i, design);
        wheels_.push_back(std::move(wheel));
        suspensions_.push_back(std::move(suspension));
    }
    link();
}

std::uint64_t WheelSet::strut(std::size_t i) const {
    return suspension(i) + kStrutInBlock;
}

std::vector<SimBlock*> WheelSet::blocks() const {
    std::vector<SimBlock*> all = {block_->block()};
    for (const auto& o : wheels_) all.push_back(o->block());
    for (const auto& o : suspensions_) all.push_back(o->block());
    return all;
}

// The wheel set's arrays and each wheel's links to its suspension, strut and rig state.
void WheelSet::link() {
    const std::uint64_t ws = address();
    for (std::size_t i = 0; i < wheels_.size(); ++i) {
        const std::uint64_t w = wheel(i), u = suspension(i);
        poke<std::uint64_t>(w + wheel_field::kSuspension, u);
        poke<std::uint64_t>(w + wheel_field::kRigState, w + kRigStateInBlock);
        poke<std::uint64_t>(u + suspension_field::kStrut, u + kStrutInBlock);
        poke<std::uint64_t>(ws + kSuspensionArray + 8 * i, u);
        poke<std::uint64_t>(ws + kWheelArray + 8 * i, w);
    }
}

void WheelSet::rebuild() {
    for (std::size_t i = 0; i < wheels_.size(); ++i) {
        // The set's own block stays where it is, but wheel, suspension and strut addresses taken
        // earlier, such as those from fill(), go stale. Until link() runs, the set's arrays still
        // name the replaced blocks.
        wheels_[i] = wheels_[i]->copy();
        suspensions_[i] = suspensions_[i]->copy();
    }
    link();
}

void WheelSet::turn_basis(std::size_t i, float degrees) {
    // A basis is three rows of 16 bytes, hence the 48. Only the current slot turns, and repeated
    // calls add up.
    turn_about_vertical(pose_translation(wheel(i)) - 48, radians(degrees));
}

void WheelSet::set_lowered(bool on) {
    const std::uint64_t flags = address() + wheel_set_field::kFlags;
    const auto value = peek<std::uint32_t>(flags);
    poke<std::uint32_t>(flags, on ? value | 1u : value & ~1u);
}

void WheelSet::fill(VehicleObjects& objects) const {
    objects.wheel_set = address();
    objects.wheels.clear();
    objects.suspensions.clear();
    objects.struts.clear();
    for (std::size_t i = 0; i < size(); ++i) {
        objects.wheels.push_back(wheel(i));
        objects.suspensions.push_back(suspension(i));
        objects.struts.push_back(strut(i));
    }
}

VehicleReport WheelSet::report() const {
    VehicleReport out;
    for (std::size_t i = 0; i < size(); ++i) {
        WheelReport r;
        // The pose basis with the translation's x right after it.
        struct {
            std::array<float, 12> basis;
            float x;
        } pose{};
        std::uint64_t translation = 0;
        float height_offset = 0.0f;
        // The order matters, since the pose's address is known only once the index was read. One
        // look fetches 52 bytes from the basis on, so x falls on the translation's first float. A
        // failed wheel still gets an entry, which keeps report and wheel indices equal.
        r.read = look_up_pose_translation(wheel(i), translation) && look(translation - 48, pose) &&
                 look(suspension(i) + suspension_field::kHeightOffset, height_offset);
        if (r.read) {
            r.x_m = pose.x;
            // Elements 8 and 10 are the third row's x and z, the sine and cosine of the mirrored
            // camber. A camber of 2 degrees reads -2 on wheel 0, and 3 after turn_basis(0, 5).
            r.roll_deg =
                static_cast<float>(std::atan2(pose.basis[8], pose.basis[10]) * 180.0 / kPi);
            r.height_offset_m = height_offset;
            r.basis = pose.basis;
        }
        out.wheels.push_back(r);
    }
    return out;
}

}  // namespace vornsim
