#pragma once
// The game executable as it lies in memory: SizeOfImage reserved, committed only where the
// header, the routine entries and the type words are.

#include <cstdint>
#include <vector>

#include "sim/game/sim_memory.h"

namespace vornsim {

namespace game_rva {
inline constexpr std::uint64_t kVehicleFromRef = 0xD35050;
inline constexpr std::uint64_t kPlateHolderById = 0x4EC8C40;
inline constexpr std::uint64_t kPlateHolderInner = 0x37D880;
inline constexpr std::uint64_t kPlateText = 0x12941F0;
inline constexpr std::uint64_t kWheelSetById = 0x515D910;
inline constexpr std::uint64_t kWheelByComponent = 0x552ACC0;
inline constexpr std::uint64_t kSetSuspensionOffset = 0x24F1DD0;
inline constexpr std::uint64_t kApplySuspensionHeight = 0x53D5CF0;
inline constexpr std::uint64_t kSetWheelRadii = 0x5EF6F0;
inline constexpr std::uint64_t kSetWheelWidth = 0x5EF6C0;
inline constexpr std::uint64_t kRefreshTireMesh = 0xAFE9C0;
inline constexpr std::uint64_t kRefreshRimMesh = 0x275D10;
inline constexpr std::uint64_t kRefreshWheelContact = 0x5ED160;
inline constexpr std::uint64_t kCollisionOwner = 0x4E258F0;
inline constexpr std::uint64_t kCloneCompositePart = 0x274EE0;
inline constexpr std::uint64_t kSetCylinderRadius = 0x101E710;
inline constexpr std::uint64_t kRefitComposite = 0x2B3BD0;
inline constexpr std::uint64_t kTireControllerType = 0x6514D80;
inline constexpr std::uint64_t kRimControllerType = 0x6515190;
inline constexpr std::uint64_t kCylinderShapeType = 0x667B440;
}  // namespace game_rva

inline constexpr std::uint32_t kSizeOfImage = 0x0B06D000;

struct RoutineEntry {
    std::uint64_t rva;
    std::vector<std::uint8_t> bytes;
};

// Every routine entry of the build that a plugin may verify.
const std::vector<RoutineEntry>& routine_entries();

class SimImage {
  public:
    // `pe_offset`: where the PE header lies, as the DOS header's e_lfanew says.
    explicit SimImage(std::uint32_t pe_offset = 0x80);

    std::uint64_t base() const { return block_.address() + region_lead(); }
    std::uint32_t pe_offset() const { return pe_offset_; }

    // Flips one byte of a routine entry (or of the header, with rva 0).
    void corrupt_byte(std::uint64_t rva, std::size_t offset);

    // Makes [rva, rva + length) of the image readable and writable.
    void commit(std::uint64_t rva, std::size_t length);
    void set_page_access(std::uint64_t rva, PageAccess access) {
        block_.set_page_access(base() + rva, access);
    }

  private:
    // The header always starts a region: room below it keeps it from merging with whatever
    // mapping lies just below (region_lead()).
    SimBlock block_;
    std::uint32_t pe_offset_;
};

}  // namespace vornsim
