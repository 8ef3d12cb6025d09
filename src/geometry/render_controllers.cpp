/*
 * Finds the tire and the rim controller among the components of a vehicle's render object and
 * tells whether either draws the wheels at another size than requested. The search goes from the
 * render object to its groups and on to their components, and a component of a matching type has
 * its four wheel entries checked. A failed read or an unexpected count, owner or entry type ends
 * the search with false, so a true result rests on a complete walk. The mesh refresh takes its
 * controllers from such a result.
 */
#include "geometry/render_controllers.h"

#include <cmath>

#include "geometry/game_memory.h"
#include "geometry/game_routines.h"
#include "geometry/wheel_binding.h"

namespace rakoda {
namespace {

// Render objects of the supported build.
constexpr std::uint64_t kRenderOwner = 0x848;
constexpr std::uint64_t kRenderGroupCount = 0x854;
constexpr std::uint64_t kRenderGroups = 0x858;
constexpr std::uint64_t kRenderKind = 0xB14;
constexpr std::uint64_t kGroupComponentCount = 0x14;
constexpr std::uint64_t kGroupComponents = 0x18;
constexpr std::uint64_t kComponentOrder = 0x54;
constexpr std::uint64_t kControllerWheels = 0x70;  // P: count at +4, entries from +8
constexpr std::uint64_t kWheelListCount = 0x04;
constexpr std::uint64_t kWheelListEntries = 0x08;
constexpr std::uint64_t kControllerSlotCount = 0x124;
constexpr std::uint64_t kControllerSlots = 0x128;  // four 16-byte entries
constexpr std::uint64_t kSlotStride = 16;
constexpr std::uint64_t kSlotRimRadius = 0x0C;
constexpr std::uint64_t kEntryWheelId = 0x00;
constexpr std::uint64_t kEntrySizes = 0x20;
constexpr std::uint64_t kEntryType = 0x8C;

constexpr std::uint16_t kRenderKindValue = 16;
// These bound the fixed arrays the search reads into; a larger count found in the game is refused
// before the read.
constexpr std::uint32_t kMaxGroups = 128;
constexpr std::uint32_t kMaxComponents = 256;
// A group's count and its first component pointers come in one read; a group holds a few.
constexpr std::uint32_t kComponentsInGroupView = 16;
constexpr std::uint32_t kControllerWheelCount = 4;
constexpr std::uint8_t kEntryTypeMask = 0x07;
constexpr std::uint8_t kEntryTypeWheel = 2;
constexpr float kSizeTolerance = 0.000001f;

enum class Kind { tire, rim };

// The negated `<=` makes a NaN on either side count as a difference; a plain `>` would let it pass
// as equal.
bool differs(float a, float b) {
    return !(std::fabs(a - b) <= kSizeTolerance);
}

// Checks one controller's four wheel entries; `out_differs` tells whether any draws another size.
// `fields` is the controller's own view, covering its wheel list to its slots.
bool inspect_controller(const GameObjectView& fields, Kind kind, const WheelRenderIds& wheel_ids,
                        const RequestedDimensions& requested, bool& out_differs) {
    std::uint64_t list = 0, slots = 0;
    std::uint32_t list_count = 0, slot_count = 0;
    if (!fields.read(kControllerWheels, list)) return false;
    const GameObjectView wheel_list(list, kWheelListCount,
                                    kWheelListEntries + 8 * kControllerWheelCount);
    if (!wheel_list.read(kWheelListCount, list_count) || list_count != kControllerWheelCount)
        return false;
    if (!fields.read(kControllerSlotCount, slot_count) || slot_count != kControllerWheelCount ||
        !fields.read(kControllerSlots, slots) || slots == 0)
        return false;
    // The view runs from the first slot's rim radius to the end of the fourth's: 16 * 3 + 12 + 4 =
    // 64 bytes from the start of the array.
    const GameObjectView slot_array(slots, kSlotRimRadius,
                                    kSlotStride * (kControllerWheelCount - 1) + kSlotRimRadius + 4);

    // Entries are matched to wheels by id, so their order does not matter. With exactly four
    // entries and no wheel seen twice, getting through the loop means that each of the four wheels
    // has its entry.
    std::array<bool, 4> seen{};
    out_differs = false;
    for (std::uint64_t k = 0; k < kControllerWheelCount; ++k) {
        std::uint64_t entry = 0;
        std::uint32_t id = 0;
        std::uint8_t type = 0;
        float sizes[2] = {};
        float slot_rim_radius = 0.0f;
        if (!wheel_list.read(kWheelListEntries + 8 * k, entry)) return false;
        const GameObjectView view(entry, kEntryWheelId, kEntryType + 1);
        if (!view.read(kEntryWheelId, id) || !view.read(kEntryType, type) ||
            !view.read(kEntrySizes, sizes) ||
            !slot_array.read(kSlotStride * k + kSlotRimRadius, slot_rim_radius))
            return false;
        std::size_t wheel = 0;
        while (wheel < 4 && wheel_ids[wheel] != id) ++wheel;
        if (wheel == 4 || seen[wheel]) return false;
        seen[wheel] = true;
        if ((type & kEntryTypeMask) != kEntryTypeWheel) return false;

        const NativeDimensions& t = requested[wheel];
        // A rim is compared by t[3] where that is positive and otherwise, like a tire, by t[2].
        // The entry holds twice the value: a rim with t[3] = 0.125 expects sizes[0] = 0.25.
        const float width = (kind == Kind::rim && t[3] > 0.0f) ? t[3] : t[2];
        // A difference does not end the loop, because the remaining entries must still pass their
        // checks before the controller counts as usable.
        if (differs(sizes[0], 2.0f * width) || differs(slot_rim_radius, t[1]) ||
            (kind == Kind::rim && differs(sizes[1], 2.0f * t[1])))
            out_differs = true;
    }
    return true;
}

}  // namespace

bool find_render_controllers(std::uint64_t image_base, std::uint64_t vehicle,
                             std::optional<std::uint64_t> render_object,
                             const WheelRenderIds& wheel_ids, const RequestedDimensions& requested,
                             RenderControllers& found) {
    // On a false return `found` may already hold the render object and one controller, so its
    // contents count only after a true one.
    found = RenderControllers{};
    std::uint64_t render = render_object.value_or(0), owner = 0, groups = 0;
    std::uint16_t kind = 0;
    std::uint32_t group_count = 0;
    // A render object handed in is used without reading the vehicle's field, and a zero is refused
    // from either source.
    if ((!render_object && !read_game_value(vehicle + layout::kVehicleRender, render)) ||
        render == 0)
        return false;
    const GameObjectView view(render, kRenderOwner, kRenderKind + sizeof(kind));
    // The object must point back to this vehicle, which refuses a pointer whose memory belongs to
    // something else by now.
    if (!view.read(kRenderOwner, owner) || owner != vehicle) return false;
    if (!view.read(kRenderKind, kind) || kind != kRenderKindValue) return false;
    // The bound keeps the read below inside group_list. With zero groups no controller can be
    // found, so the result is false.
    if (!view.read(kRenderGroupCount, group_count) || group_count > kMaxGroups) return false;
    if (!view.read(kRenderGroups, groups) || groups == 0) return false;
    found.render_object = render;

    std::array<std::uint64_t, kMaxGroups> group_list{};
    if (!read_game_memory(groups, group_list.data(), group_count * sizeof(std::uint64_t)))
        return false;
    // Reused for each group: only the first component_count entries belong to the current one, the
    // rest may be left from an earlier group.
    std::array<std::uint64_t, kMaxComponents> components{};
    for (std::uint32_t g = 0; g < group_count; ++g) {
        const std::uint64_t group = group_list[g];
        std::uint32_t component_count = 0;
        const GameObjectView group_fields(group, kGroupComponentCount,
                                          kGroupComponents + 8 * kComponentsInGroupView);
        if (!group_fields.read(kGroupComponentCount, component_count) ||
            component_count > kMaxComponents ||
            !group_fields.read_bytes(kGroupComponents, components.data(),
                                     component_count * sizeof(std::uint64_t)))
            return false;
        for (std::uint32_t c = 0; c < component_count; ++c) {
            const std::uint64_t component = components[c];
            std::uint64_t type = 0;
            std::int32_t order = 0;
            // Its type and order and, should it be a controller, the controller's fields:
            // nothing is written or called between them.
            const GameObjectView fields(component, 0, kControllerSlots + 8);
            if (!fields.read(0, type) || !fields.read(kComponentOrder, order)) return false;
            // Skipped before the type is looked at, so a controller with a negative order counts
            // neither as found nor as a duplicate.
            if (order < 0) continue;
            Kind kind_found;
            if (type == image_base + rva::kTireControllerType)
                kind_found = Kind::tire;
            else if (type == image_base + rva::kRimControllerType)
                kind_found = Kind::rim;
            else
                continue;
            std::uint64_t& slot = kind_found == Kind::tire ? found.tire : found.rim;
            bool& slot_differs = kind_found == Kind::tire ? found.tire_differs : found.rim_differs;
            // Two controllers of one kind: which one draws the wheels is unknown.
            if (slot != 0) return false;
            if (!inspect_controller(fields, kind_found, wheel_ids, requested, slot_differs))
                return false;
            // Set only once the inspection has passed. A nonzero slot is also the mark that this
            // kind has been found.
            slot = component;
        }
    }
    return found.tire != 0 && found.rim != 0;
}

// The tire goes first, and a fault there leaves the rim's refresh uncalled. The addresses are not
// checked here, so `found` must come from a successful search.
bool refresh_render_meshes(const DimensionRoutines& routines, const RenderControllers& found) {
    std::uint64_t ignored = 0;
    return call_game_word3(routines[dimension_slot::kRefreshTireMesh], 0, found.tire,
                           found.render_object, 1, ignored) &&
           call_game_word3(routines[dimension_slot::kRefreshRimMesh], 0, found.rim,
                           found.render_object, 1, ignored);
}

}  // namespace rakoda
