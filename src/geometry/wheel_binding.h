#pragma once
// Which game objects make up the player's vehicle, proved from game memory, and the values
// remembered when the vehicle was bound.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "geometry/game_memory.h"
#include "host/natives.h"

namespace rakoda {

inline constexpr std::uint32_t kFirstWheelComponent = 30;

struct WheelSlot {
    std::uint32_t component_index = 0;
    std::uint64_t wheel = 0;
};

struct VehicleCapture {
    VehicleRef ref;
    std::uint64_t vehicle = 0;
    std::uint64_t wheel_set = 0;
    std::uint64_t model = 0;
    std::string plate;
    std::uint32_t wheel_count = 0;
    std::array<WheelSlot, 4> wheels{};
    // Fields that came in the same guarded read as the ones above; empty when that read fell
    // back field by field, and whoever needs them then reads them alone.
    std::optional<std::uint32_t> wheel_set_flags;
    std::optional<std::uint64_t> render_object;
};

// Radius, rim radius, width, rim width.
using NativeDimensions = std::array<float, 4>;
// The floats at wheel+0x1284, +0x1288, +0x128C and +0x12A4.
using AuxiliaryDimensions = std::array<float, 4>;

struct WheelDimensionRecord {
    NativeDimensions bind_native{};
    NativeDimensions last_native{};
    AuxiliaryDimensions bind_auxiliary{};
    AuxiliaryDimensions last_auxiliary{};
    std::uint8_t refresh_pending = 0;
    std::uint8_t collision_retry = 0;
};

struct WheelBinding {
    std::uint64_t wheel = 0;
    std::uint64_t suspension = 0;
    std::uint64_t strut = 0;
    std::uint64_t translation_address = 0;
    float bind_height_offset = 0.0f;
    float last_height_offset = 0.0f;
    float applied_track_offset = 0.0f;
    float bind_x = 0.0f;
    float last_x = 0.0f;
    Basis bind_basis{};
    Basis last_basis{};
    WheelDimensionRecord dimensions;
    std::uint8_t side_bit = 0;
};

struct StanceBinding {
    VehicleCapture capture;
    std::array<WheelBinding, 4> wheels{};
    std::uint8_t bound = 0;
};

// Game object layout of the supported build.
namespace layout {
inline constexpr std::uint64_t kVehicleModelHolder = 0x20;
inline constexpr std::uint64_t kVehicleRender = 0x28;
inline constexpr std::uint64_t kModelHolderModel = 0x60;
inline constexpr std::uint64_t kVehicleId = 0x9C;
inline constexpr std::uint64_t kPlateHolderNext = 0x08;
inline constexpr std::uint64_t kWheelSetFlags = 0x10;
inline constexpr std::uint64_t kWheelSetWheelCount = 0x94;
inline constexpr std::uint64_t kWheelRig = 0xC00;
inline constexpr std::uint64_t kWheelRigState = 0xC08;
inline constexpr std::uint64_t kWheelPoseCapacity = 0xC10;
inline constexpr std::uint64_t kWheelPoseCount = 0xC14;
inline constexpr std::uint64_t kWheelPoseTranslation = 0xC60;
inline constexpr std::uint64_t kWheelPoseStride = 0x90;
inline constexpr std::uint64_t kWheelPoseIndex = 0x1010;
inline constexpr std::uint64_t kWheelOwner = 0x1160;
inline constexpr std::uint64_t kWheelSuspension = 0x1180;
inline constexpr std::uint64_t kWheelFlags = 0x1198;
inline constexpr std::uint64_t kWheelRenderId = 0x11A4;
inline constexpr std::uint64_t kWheelRigRefresh = 0x1199;
inline constexpr std::uint64_t kWheelAuxiliary[4] = {0x1284, 0x1288, 0x128C, 0x12A4};
inline constexpr std::uint64_t kWheelNative = 0x1290;
inline constexpr std::uint64_t kSuspensionOwner = 0x00;
inline constexpr std::uint64_t kSuspensionStrut = 0x08;
inline constexpr std::uint64_t kSuspensionHeightOffset = 0x48;
inline constexpr std::uint64_t kSuspensionHeightReference = 0x4C;
inline constexpr std::uint64_t kStrutBaseHeight = 0x9C;
inline constexpr std::uint64_t kBasisSize = 48;
}  // namespace layout

// A wheel's object and its suspension as binding read them, one guarded read each where it
// succeeds, so that the geometry writer's checks right after a verification read them again.
struct WheelObjectViews {
    std::optional<GameObjectView> wheel;       // from the rig state to the last dimension
    std::optional<GameObjectView> suspension;  // from its owner to the native height reference
};
// What a verification read, for the checks of its operation that follow with nothing written.
struct BindingViews {
    std::array<WheelObjectViews, 4> wheels;
    std::optional<std::uint64_t> render_object;  // the vehicle's, when the one read held it
};

// `keyless_car`, when given, tells why a capture failed: the vehicle has four wheels, but its
// plate forms no key (none, or not one a profile can name), so it can have no profile.
// `image_base`: the base the caller's own operation found just before, with nothing written
// since; without it the capture asks for the image itself.
bool capture_vehicle(VehicleRef ref, VehicleCapture& capture, bool* keyless_car = nullptr,
                     std::optional<std::uint64_t> image_base = std::nullopt);
bool bind_wheel(const VehicleCapture& capture, std::size_t index, WheelBinding& entry);
bool bind_wheel(const VehicleCapture& capture, std::size_t index, WheelBinding& entry,
                WheelObjectViews& views);
bool bind_vehicle(const VehicleCapture& capture, StanceBinding& binding, std::string& message);
// With `views`, a successful verification leaves every wheel's views read; `image_base` is
// handed to its capture. `current`: a capture of the vehicle taken with nothing written and no
// game routine called since, which then stands in for the verification's own.
bool verify_binding(const StanceBinding& binding, std::string& message,
                    BindingViews* views = nullptr,
                    std::optional<std::uint64_t> image_base = std::nullopt,
                    const VehicleCapture* current = nullptr);
bool recover_binding(StanceBinding& binding, const VehicleCapture& capture, std::string& message);

// The game's lowered-suspension mode on the bound wheel set (bit 0 of its flags; the other bits
// are the game's own), in one guarded read; empty when the flags cannot be read. Geometry yields
// to it: the verification refuses while it is on or unreadable, with kLoweredModeRefusal.
std::optional<bool> read_lowered_mode(const StanceBinding& binding);
inline constexpr const char* kLoweredModeRefusal =
    "Native lowered-suspension mode active; Rakoda yields";

bool read_native_height_reference(const StanceBinding& binding, std::int32_t& front_mm,
                                  std::int32_t& rear_mm, std::string& message);

// Validity rules shared by binding, the writer and the dimension backend.
bool basis_within_limits(const Basis& basis);
bool native_dimensions_valid(const NativeDimensions& n);
bool auxiliary_dimensions_valid(const AuxiliaryDimensions& x);

// Carries the bind-time dimensions of an old record into one made by a fresh bind.
bool carry_dimension_bind_values(const WheelDimensionRecord& old_record,
                                 WheelDimensionRecord& new_record);

}  // namespace rakoda
