#pragma once
// The simulated game process: its image with the routines a plugin calls, the vehicles laid out
// at the build's offsets, the script natives, world events and injected faults.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/natives.h"
#include "sim/game/geometry_report.h"
#include "sim/game/sim_image.h"
#include "sim/game/sim_memory.h"
#include "sim/host/stand_in_host.h"
#include "sim/os/routines.h"

namespace vornsim {

struct VehicleDesign {
    std::uint64_t model = 0x1E2D3C4Bu;
    std::string plate = "RAK 042";  // raw, as the game holds it (at most 8 bytes used)
    std::uint32_t wheel_count = 4;
};

// Addresses of one vehicle's game objects, for tests that reach behind the plugin's back.
struct VehicleObjects {
    std::uint64_t vehicle = 0;
    std::uint64_t wheel_set = 0;
    std::vector<std::uint64_t> wheels;
    std::vector<std::uint64_t> suspensions;
    std::vector<std::uint64_t> struts;
};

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

class SimGame {
  public:
    struct Options {
        bool image_present = true;
    };

    explicit SimGame(StandInHost& host, Options options);
    explicit SimGame(StandInHost& host) : SimGame(host, Options{}) {}
    ~SimGame();
    SimGame(const SimGame&) = delete;
    SimGame& operator=(const SimGame&) = delete;

    bool image_present() const { return image_ != nullptr; }
    SimImage& image() { return *image_; }

    // Vehicles and the player.
    rakoda::VehicleRef create_vehicle(const VehicleDesign& design = {});
    void delete_vehicle(rakoda::VehicleRef ref);
    // Deletes the vehicle behind `ref` and creates another one under the same reference.
    void reuse_reference(rakoda::VehicleRef ref, const VehicleDesign& design);
    rakoda::EntityRef player_character() const { return character_; }
    rakoda::EntityRef switch_character();
    void enter_vehicle(rakoda::VehicleRef ref);
    void leave_vehicle();
    // The vehicle the player sits in; none when on foot.
    rakoda::VehicleRef occupied_vehicle() const { return occupied_; }
    void set_stand_down(bool on) { stand_down_ = on; }
    void set_speed(rakoda::VehicleRef ref, float metres_per_second);
    void set_in_use(rakoda::VehicleRef ref, bool in_use);

    // World events behind the plugin's back.
    // New wheel, suspension and strut objects holding the current values; the old ones go.
    void rebuild_wheels(rakoda::VehicleRef ref);
    // Turns the wheel's current pose basis about its vertical axis.
    void turn_wheel_basis(rakoda::VehicleRef ref, std::size_t wheel, float degrees);
    // The Mod Shop's resize: radius, rim radius, width, rim width.
    void resize_wheel(rakoda::VehicleRef ref, std::size_t wheel, std::array<float, 4> native);
    void set_lowered_suspension(rakoda::VehicleRef ref, bool on);

    // Faults.
    void set_page_access(std::uint64_t address, PageAccess access);
    void unmap_page(std::uint64_t address);
    void fail_routine(std::uint64_t rva, bool fail);
    void short_read_at(std::uint64_t address);

    // How often the routine at `rva` was called, faulting calls included.
    std::size_t routine_calls(std::uint64_t rva) const;

    const VehicleObjects& objects(rakoda::VehicleRef ref) const;
    VehicleReport report(rakoda::VehicleRef ref) const;

  private:
    struct Vehicle;

    Vehicle& vehicle(rakoda::VehicleRef ref) const;
    std::unique_ptr<Vehicle> build_vehicle(rakoda::VehicleRef ref, const VehicleDesign& design);
    SimBlock& block_holding(std::uint64_t address) const;
    void register_natives();
    void register_routines();
    std::uint64_t routine(std::uint64_t rva, const os::RoutineArgs& args);

    StandInHost& host_;
    std::unique_ptr<SimImage> image_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::unique_ptr<Vehicle>> vehicles_;
    std::map<std::uint32_t, Vehicle*> by_id_;
    std::set<std::uint64_t> failing_;
    std::map<std::uint64_t, std::size_t> routine_calls_;
    std::vector<std::uint64_t> natives_;
    std::vector<std::uint64_t> routine_addresses_;
    rakoda::EntityRef character_;
    rakoda::VehicleRef occupied_;
    rakoda::VehicleRef last_vehicle_;
    bool stand_down_ = false;
    std::uint64_t next_serial_ = 1;
};

}  // namespace vornsim
