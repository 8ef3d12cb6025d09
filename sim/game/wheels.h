#pragma once
// The wheels and suspensions of a simulated vehicle: each wheel with its pose slots and rig,
// each suspension with its strut, as the game lays them out.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/game/geometry_report.h"
#include "sim/game/object_placement.h"
#include "sim/game/sim_memory.h"
#include "sim/game/vehicle_design.h"

namespace vornsim {

namespace wheel_field {
inline constexpr std::uint64_t kRig = 0xC00;
inline constexpr std::uint64_t kRigState = 0xC08;
inline constexpr std::uint64_t kPoseCapacity = 0xC10;
inline constexpr std::uint64_t kPoseCount = 0xC14;
inline constexpr std::uint64_t kPoseBasis = 0xC30;
inline constexpr std::uint64_t kPoseTranslation = 0xC60;
inline constexpr std::uint64_t kPoseStride = 0x90;
inline constexpr std::uint64_t kPoseIndex = 0x1010;
inline constexpr std::uint64_t kOwner = 0x1160;
inline constexpr std::uint64_t kSuspension = 0x1180;
inline constexpr std::uint64_t kFlags = 0x1198;
inline constexpr std::uint64_t kRigRefresh = 0x1199;
inline constexpr std::uint64_t kRenderId = 0x11A4;
inline constexpr std::uint64_t kNativeDimensions = 0x1290;
inline constexpr std::uint64_t kObjectSize = 0x2000;
}  // namespace wheel_field

namespace suspension_field {
inline constexpr std::uint64_t kOwner = 0x00;
inline constexpr std::uint64_t kStrut = 0x08;
inline constexpr std::uint64_t kHeightOffset = 0x48;
inline constexpr std::uint64_t kReference = 0x4C;
inline constexpr std::uint64_t kStrutBase = 0x9C;  // in the strut
}  // namespace suspension_field

// The wheel set's arrays, in its block.
namespace wheel_set_field {
inline constexpr std::uint64_t kOwner = 0x08;
inline constexpr std::uint64_t kFlags = 0x10;
inline constexpr std::uint64_t kSuspensionCount = 0x64;
inline constexpr std::uint64_t kSuspensions = 0x68;
inline constexpr std::uint64_t kWheelCount = 0x94;
inline constexpr std::uint64_t kWheels = 0x98;
}  // namespace wheel_set_field

// The largest object of a vehicle: a wheel.
inline constexpr std::size_t kLargestObject = wheel_field::kObjectSize;

// One vehicle's wheel set with its wheels and suspensions (each suspension block holds its strut).
class WheelSet {
  public:
    // Takes the wheel set, then each wheel and its suspension, from `placer`.
    WheelSet(std::uint64_t body, const VehicleDesign& design, ObjectPlacer& placer);

    std::uint64_t address() const { return block_->address(); }
    std::size_t size() const { return wheels_.size(); }
    std::uint64_t wheel(std::size_t i) const { return wheels_.at(i)->address(); }
    std::uint64_t suspension(std::size_t i) const { return suspensions_.at(i)->address(); }
    std::uint64_t strut(std::size_t i) const;
    std::vector<SimBlock*> blocks() const;

    // New wheel, suspension and strut objects holding the current values; the old ones go.
    void rebuild();
    // Turns the wheel's current pose basis about its vertical axis.
    void turn_basis(std::size_t wheel, float degrees);
    void set_lowered(bool on);

    void fill(VehicleObjects& objects) const;
    // A wheel on a page the scenario made unreadable is reported as not read.
    VehicleReport report() const;

  private:
    void link();

    std::unique_ptr<PlacedObject> block_;
    std::vector<std::unique_ptr<PlacedObject>> wheels_;
    std::vector<std::unique_ptr<PlacedObject>> suspensions_;
};

// Where the wheel's current pose keeps its translation; its basis lies 48 bytes before.
std::uint64_t pose_translation(std::uint64_t wheel);
// The same for the world's own reports: false where the wheel's pose index cannot be read.
bool look_up_pose_translation(std::uint64_t wheel, std::uint64_t& translation);

}  // namespace vornsim
