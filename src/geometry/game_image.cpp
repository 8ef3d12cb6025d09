/*
 * Finds the game image in memory and confirms that it is the supported build. find_game_image
 * tries the cached base first, then scan_game_image walks the memory regions, testing a
 * candidate's header and then the entry bytes of its routines. check_dimension_backend compares
 * the dimension entries on the base it gets, and log_dimension_backend_verdict reports the
 * outcome. The cached base is the only state kept between calls.
 */
#include "geometry/game_image.h"

#include <array>
#include <cstring>

#include "geometry/game_memory.h"
#include "geometry/game_routines.h"
#include "host/plugin_state.h"

namespace rakoda {
namespace {

struct EntryBytes {
    std::uint64_t rva;
    std::array<std::uint8_t, 12> bytes;
};

// Entry bytes of the supported build; compared as one 8-byte word and one 4-byte word.
constexpr std::array<EntryBytes, 9> kRoutineEntries = {{
    {rva::kVehicleFromRef,
     {0x56, 0x48, 0x83, 0xEC, 0x20, 0xE8, 0x76, 0x22, 0x70, 0xFF, 0x48, 0x85}},
    {rva::kPlateHolderById,
     {0x89, 0xC8, 0x25, 0x00, 0x00, 0x3E, 0x00, 0x3D, 0x00, 0x00, 0x04, 0x00}},
    {rva::kPlateHolderInner,
     {0x48, 0x83, 0xE1, 0xF0, 0x48, 0x8B, 0x41, 0x28, 0x48, 0x85, 0xC0, 0x74}},
    {rva::kPlateText, {0x48, 0x8B, 0x81, 0x88, 0x00, 0x00, 0x00, 0x48, 0x8D, 0x91, 0x80, 0x00}},
    {rva::kWheelSetById, {0x89, 0xC8, 0x25, 0x00, 0x00, 0x3E, 0x00, 0x3D, 0x00, 0x00, 0x04, 0x00}},
    {rva::kWheelByComponent,
     {0x41, 0x89, 0xD0, 0x41, 0x8D, 0x40, 0xE2, 0x83, 0xF8, 0x15, 0x77, 0x21}},
    {0x4E258A0, {0x56, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x89, 0xCE, 0xE8, 0x43, 0x00, 0x00}},
    {0x5125B00, {0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x53, 0x48}},
    {0x4F527C0, {0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x55, 0x53}},
}};

// These two entries are 10 and 16 bytes long instead of twelve, so they go through the overload
// that takes a size.
constexpr std::array<std::uint8_t, 10> kSetSuspensionOffsetEntry = {0xC5, 0xFA, 0x11, 0x49, 0x48,
                                                                    0xE9, 0xE6, 0xFC, 0xD1, 0x02};
constexpr std::array<std::uint8_t, 16> kApplySuspensionHeightEntry = {
    0x56, 0x48, 0x83, 0xEC, 0x40, 0xC5, 0xF8, 0x29, 0x7C, 0x24, 0x30, 0xC5, 0xF8, 0x29, 0x74, 0x24};

// Slots 1 to 5 and 7 to 10 of the wheel-dimension routine table, in slot order.
constexpr std::array<EntryBytes, 9> kDimensionEntries = {{
    {rva::kSetWheelRadii, {0xC5, 0xF8, 0x57, 0xC0, 0xC5, 0xF8, 0x2E, 0xC8, 0x76, 0x2E, 0xC5, 0xF8}},
    {rva::kSetWheelWidth, {0xC5, 0xFA, 0x11, 0x89, 0x98, 0x12, 0x00, 0x00, 0x45, 0x84, 0xC0, 0x74}},
    {rva::kRefreshTireMesh,
     {0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x55, 0x53}},
    {rva::kRefreshRimMesh,
     {0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x55, 0x53}},
    {rva::kRefreshWheelContact,
     {0x83, 0x79, 0x64, 0x00, 0x0F, 0x8E, 0x76, 0x54, 0xB2, 0xFF, 0x31, 0xC0}},
    {rva::kCollisionOwner,
     {0x56, 0x48, 0x83, 0xEC, 0x20, 0x0F, 0xB6, 0x41, 0x30, 0x48, 0x89, 0xCE}},
    {rva::kCloneCompositePart,
     {0x56, 0x57, 0x48, 0x83, 0xEC, 0x28, 0x48, 0x8B, 0x81, 0x08, 0x01, 0x00}},
    {rva::kSetCylinderRadius,
     {0x48, 0x83, 0xEC, 0x38, 0x48, 0x8D, 0x54, 0x24, 0x20, 0xC4, 0xE2, 0x79}},
    {rva::kRefitComposite,
     {0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x55, 0x53}},
}};

constexpr std::uint64_t kScanStart = 0x10000;
constexpr std::uint64_t kScanEnd = 0x800000000000;
constexpr std::uint32_t kNoAccessOrGuard = platform::kPageNoAccess | platform::kPageGuard;
constexpr std::uint32_t kSizeOfImage = 0x0B06D000;
constexpr std::uint32_t kTimeDateStamp = 0x6AF783D4;
constexpr std::uint64_t kHeaderViewSize = 0x200;

constexpr const char* kDimensionMismatch = "Native wheel dimension entry guard mismatch";
constexpr const char* kImageUnavailable = "Supported game image unavailable";
constexpr const char* kVerdictPrefix = "Rakoda native Mod Shop dimension backend: ";
constexpr const char* kVerified = "verified; no animation hook";

// Set only by a successful scan. A failed scan leaves the old base here, and its header is tested
// again on the next call.
std::optional<std::uint64_t> cached_base;

// Copying with memcpy allows a read at any offset, whatever the alignment of T.
template <typename T>
T field(const std::uint8_t* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// The size must not exceed the 16 bytes of the local buffer. A failed read counts as a mismatch.
bool entry_matches(std::uint64_t address, const std::uint8_t* expected, std::size_t size) {
    std::array<std::uint8_t, 16> actual{};
    if (!read_game_memory(address, actual.data(), size)) return false;
    return std::memcmp(actual.data(), expected, size) == 0;
}

// Twelve bytes as the game build holds them: one 8-byte word, then one 4-byte word.
bool entry_matches(std::uint64_t base, const EntryBytes& entry) {
    std::uint8_t actual[12];
    if (!read_game_memory(base + entry.rva, actual, sizeof(actual))) return false;
    return field<std::uint64_t>(actual, 0) == field<std::uint64_t>(entry.bytes.data(), 0) &&
           field<std::uint32_t>(actual, 8) == field<std::uint32_t>(entry.bytes.data(), 8);
}

}  // namespace

// Ties the image to one build: besides the signatures and format fields, its size and time stamp
// must equal the constants above.
bool check_image_header(std::uint64_t base) {
    // Both headers in one read where the PE header lies early, as it does in the game.
    const GameObjectView header(base, 0, kHeaderViewSize);
    std::uint8_t dos[64];
    if (!header.read_bytes(0, dos, sizeof(dos))) return false;
    if (field<std::uint16_t>(dos, 0) != 0x5A4D) return false;
    const auto pe_offset = field<std::int32_t>(dos, 0x3C);
    // The offset comes from the memory under test, so it is bounded to 1 to 4095 before use. A
    // negative value would turn into a huge unsigned offset in the cast below.
    if (pe_offset < 1 || pe_offset > 0xFFF) return false;
    std::uint8_t pe[0x108];
    if (!header.read_bytes(static_cast<std::uint64_t>(pe_offset), pe, sizeof(pe))) return false;
    // Offsets count from the PE signature. Its 4 bytes and the 20-byte file header put the
    // optional header at 24, so the image size, 56 bytes into that, is read at 80.
    return field<std::uint32_t>(pe, 0) == 0x00004550 && field<std::uint16_t>(pe, 4) == 0x8664 &&
           field<std::uint16_t>(pe, 24) == 0x20B && field<std::uint32_t>(pe, 80) == kSizeOfImage &&
           field<std::uint32_t>(pe, 8) == kTimeDateStamp;
}

bool verify_routine_entries(std::uint64_t base) {
    for (const EntryBytes& entry : kRoutineEntries)
        if (!entry_matches(base, entry)) return false;
    if (!entry_matches(base + rva::kSetSuspensionOffset, kSetSuspensionOffsetEntry.data(),
                       kSetSuspensionOffsetEntry.size()))
        return false;
    if (!entry_matches(base + rva::kApplySuspensionHeight, kApplySuspensionHeightEntry.data(),
                       kApplySuspensionHeightEntry.size()))
        return false;
    // The mismatch text is dropped here, as the scan needs only a yes or no.
    std::string scratch;
    return verify_dimension_entries(base, scratch);
}

// The message is written only on a mismatch, so a caller that reads it after success must clear it
// first, as check_dimension_backend does.
bool verify_dimension_entries(std::uint64_t base, std::string& message) {
    for (const EntryBytes& entry : kDimensionEntries) {
        if (!entry_matches(base, entry)) {
            message = kDimensionMismatch;
            return false;
        }
    }
    return true;
}

// Only the first region of an allocation qualifies, because an image's headers lie at its start.
// Uncommitted, no-access and guard pages are ruled out before the header is read.
bool is_image_candidate(const platform::MemoryRegion& region) {
    return region.state == platform::kMemCommit && region.base == region.allocation_base &&
           (region.protect & kNoAccessOrGuard) == 0;
}

std::optional<std::uint64_t> scan_game_image() {
    std::uint64_t address = kScanStart;
    platform::MemoryRegion region;
    while (platform::query_memory_region(address, region)) {
        // The order matters: the region test reads no game memory, and the header test spares most
        // regions the comparison of every routine entry.
        if (is_image_candidate(region) && check_image_header(region.base) &&
            verify_routine_entries(region.base))
            return region.base;
        const std::uint64_t next = region.base + region.size;
        // A region at 0x10000 of size 0x1000 leads on to 0x11000. An end that does not move
        // forward, through a zero size or a wrapped sum, stops the walk, which would otherwise
        // repeat without end.
        if (next <= address || next >= kScanEnd) break;
        address = next;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> find_game_image() {
    // A cached base has only its header tested again; the routine entries are not compared on this
    // path.
    if (cached_base && check_image_header(*cached_base)) return cached_base;
    const std::optional<std::uint64_t> found = scan_game_image();
    if (found) cached_base = found;
    return found;
}

bool check_dimension_backend(std::string& message) {
    message.clear();
    const std::optional<std::uint64_t> base = find_game_image();
    if (!base) {
        message = kImageUnavailable;
        return false;
    }
    // Repeats the scan's comparison for a new base, but for a cached one this is where the
    // dimension entries get compared again. It also gives the caller the mismatch text.
    return verify_dimension_entries(*base, message);
}

void log_dimension_backend_verdict() {
    std::string message;
    const bool verified = check_dimension_backend(message);
    log_message(verified ? kLogInfo : kLogWarning,
                std::string(kVerdictPrefix) + (message.empty() ? kVerified : message));
}

}  // namespace rakoda
