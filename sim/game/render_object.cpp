/*
 * Builds a render object in raw memory and keeps its wheel entries at the wheels' sizes. The
 * constructor carves components, controllers, lists and groups out of one block through take(),
 * then links them by address, so no part may move afterwards. draw_entry() does the size writing
 * both at construction and in refresh_mesh(), which redraw() runs on the live controllers. drawn()
 * reads the sizes back from the entries. Streamed controllers are built in full but stay out of
 * tire_ and rim_ until finish_streaming().
 */
#include "sim/game/render_object.h"

#include "sim/game/sim_image.h"
#include "sim/game/wheel_sizes.h"
#include "sim/game/wheels.h"
#include "sim/os/routines.h"

namespace vornsim {
namespace {

// These sizes must cover the furthest field written: a controller's slot pointer ends at 0x130, a
// component's order at 0x58, and a slot's rim radius at exactly 16.
constexpr std::uint64_t kControllerSize = 0x140;
constexpr std::uint64_t kComponentSize = 0x60;
constexpr std::uint64_t kEntrySize = 0x90;
constexpr std::uint64_t kSlotStride = 16;
constexpr std::uint64_t kSlotRimRadius = 0x0C;
constexpr std::uint64_t kControllerRender = 0x60;  // the game's own back link
constexpr std::uint64_t kBodyMeshType = 0x6514000;
constexpr std::uint64_t kLightsType = 0x6516A00;
constexpr std::uint8_t kWheelEntryType = 0x12;  // low three bits 2
// The controllers list the wheels in an order of their own.
constexpr std::size_t kEntryOrder[4] = {2, 0, 3, 1};

// One wheel entry and its slot take the wheel's current size.
void draw_entry(std::uint64_t entry, std::uint64_t slot, std::uint64_t wheel, bool rim) {
    // Entries hold doubled values, the slot the plain rim radius. With d = {0.33, 0.21, 0.245, 0},
    // a rim entry gets 0.49 and 0.42 and a tire entry 0.49 and 0.66, because a rim width of 0
    // falls back to d[2].
    const WheelDimensions d = native_dimensions(wheel);
    const float width = rim && d[3] > 0.0f ? d[3] : d[2];
    poke<float>(entry + render_field::kEntrySizes, 2.0f * width);
    poke<float>(entry + render_field::kEntrySizes + 4, rim ? 2.0f * d[1] : 2.0f * d[0]);
    poke<float>(slot + kSlotRimRadius, d[1]);
}

// The first match wins; 0 means that no wheel has the id.
std::uint64_t wheel_with_id(const std::vector<std::uint64_t>& wheels, std::uint32_t id) {
    for (std::uint64_t w : wheels)
        if (peek<std::uint32_t>(w + wheel_field::kRenderId) == id) return w;
    return 0;
}

}  // namespace

// At most four controllers are built, 1056 bytes each with their list, slots and entries, so with
// the small parts everything fits in three pages of 4096 bytes. A new kind of part has to fit in
// what remains, as take() does not check the end of the block.
RenderObject::RenderObject(std::uint64_t image_base, std::uint64_t vehicle,
                           const std::vector<std::uint64_t>& wheels, WheelControllers controllers,
                           ObjectPlacer& placer)
    : image_base_(image_base),
      object_(placer.take()),
      parts_(std::make_unique<SimBlock>(3 * page_size())),
      next_(0x28) {
    const std::uint64_t r = address();
    poke<std::uint64_t>(vehicle + render_field::kVehicleRender, r);
    poke<std::uint64_t>(r + render_field::kOwner, vehicle);
    poke<std::uint16_t>(r + render_field::kKind, 16);

    const auto other = [&](std::uint64_t type) {
        const std::uint64_t c = take(kComponentSize);
        poke<std::uint64_t>(c, image_base + type);
        poke<std::int32_t>(c + render_field::kComponentOrder, 1);
        return c;
    };
    // Live controllers get a positive order, streamed ones -2 until finish_streaming() sets the
    // same 3 and 4 that are used here.
    const bool live = controllers != WheelControllers::streaming;
    std::vector<std::vector<std::uint64_t>> groups(3);
    groups[0] = {other(kBodyMeshType), other(kLightsType)};
    // A retired tire controller of an earlier level of detail: the game marks it negative.
    groups[1].push_back(
        add_controller(image_base + game_rva::kTireControllerType, -1, false, wheels));
    if (controllers != WheelControllers::none) {
        tire_ = add_controller(image_base + game_rva::kTireControllerType, live ? 3 : -2, false,
                               wheels);
        rim_ =
            add_controller(image_base + game_rva::kRimControllerType, live ? 4 : -2, true, wheels);
        groups[1].push_back(tire_);
        groups[2].push_back(rim_);
    }
    // The second tire controller is not kept in tire_, so redraw() leaves it at the sizes of
    // construction and drawn() does not read it.
    if (controllers == WheelControllers::two_tires)
        groups[2].push_back(
            add_controller(image_base + game_rva::kTireControllerType, 5, false, wheels));
    groups[2].push_back(other(kBodyMeshType));
    // With both addresses back at 0, redraw() and drawn() pass over the streamed controllers
    // although their entries are already filled.
    if (!live) {
        streamed_ = {tire_, rim_};
        tire_ = rim_ = 0;
    }

    const std::uint64_t array = take(8 * groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The component pointers follow the group header directly, so a group of three takes 0x18
        // + 24 = 48 bytes.
        const std::uint64_t group = take(render_field::kGroupComponents + 8 * groups[g].size());
        poke<std::uint32_t>(group + render_field::kGroupComponentCount,
                            static_cast<std::uint32_t>(groups[g].size()));
        for (std::size_t c = 0; c < groups[g].size(); ++c)
            poke<std::uint64_t>(group + render_field::kGroupComponents + 8 * c, groups[g][c]);
        poke<std::uint64_t>(array + 8 * g, group);
    }
    poke<std::uint32_t>(r + render_field::kGroupCount, static_cast<std::uint32_t>(groups.size()));
    poke<std::uint64_t>(r + render_field::kGroups, array);
}

std::uint64_t RenderObject::take(std::uint64_t size) {
    const std::uint64_t at = parts_->address() + next_;
    // A size that is a multiple of 8 advances by 8 more than itself, so 0x60 moves next_ from 0x28
    // to 0x90 and leaves an 8-byte gap between neighbours.
    next_ += (size + 15) & ~std::uint64_t{7};  // 8-aligned, not 16-aligned
    return at;
}

std::uint64_t RenderObject::add_controller(std::uint64_t type, std::int32_t order, bool rim,
                                           const std::vector<std::uint64_t>& wheels) {
    const std::uint64_t c = take(kControllerSize);
    // Eight header bytes, with the count at +4, then four entry pointers.
    const std::uint64_t list = take(8 + 8 * 4);
    const std::uint64_t slots = take(kSlotStride * 4);
    poke<std::uint64_t>(c, type);
    poke<std::int32_t>(c + render_field::kComponentOrder, order);
    poke<std::uint64_t>(c + kControllerRender, address());
    poke<std::uint64_t>(c + render_field::kControllerWheels, list);
    poke<std::uint32_t>(c + render_field::kControllerSlotCount, 4);
    poke<std::uint64_t>(c + render_field::kControllerSlots, slots);
    poke<std::uint32_t>(list + 4, 4);
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint64_t entry = take(kEntrySize);
        // Entry 0 draws wheel 2, entry 1 wheel 0, and so on, which is why later lookups go by
        // render id and not by position. at() throws when the vehicle has fewer than four wheels.
        const std::uint64_t wheel = wheels.at(kEntryOrder[k]);
        poke<std::uint32_t>(entry + render_field::kEntryId,
                            peek<std::uint32_t>(wheel + wheel_field::kRenderId));
        poke<std::uint8_t>(entry + render_field::kEntryType, kWheelEntryType);
        draw_entry(entry, slots + kSlotStride * k, wheel, rim);
        poke<std::uint64_t>(list + 8 + 8 * k, entry);
    }
    return c;
}

void RenderObject::finish_streaming() {
    // Makes the call harmless when nothing was streamed or when it already ran.
    if (streamed_.empty()) return;
    tire_ = streamed_[0];
    rim_ = streamed_[1];
    poke<std::int32_t>(tire_ + render_field::kComponentOrder, 3);
    poke<std::int32_t>(rim_ + render_field::kComponentOrder, 4);
    streamed_.clear();
}

std::array<float, 2> RenderObject::drawn(std::uint32_t wheel_id) const {
    std::array<float, 2> out{};
    const auto from = [wheel_id](std::uint64_t controller, std::uint64_t offset) {
        if (controller == 0) return 0.0f;
        const auto list = peek<std::uint64_t>(controller + render_field::kControllerWheels);
        for (std::uint64_t k = 0; k < 4; ++k) {
            const auto entry = peek<std::uint64_t>(list + 8 + 8 * k);
            if (peek<std::uint32_t>(entry + render_field::kEntryId) == wheel_id)
                return peek<float>(entry + render_field::kEntrySizes + offset);
        }
        // An id that no entry holds reads as zero, just like a missing controller.
        return 0.0f;
    };
    // Offset 0 is the doubled width and offset 4 the doubled radius, which in a rim entry is the
    // rim's.
    out[0] = from(tire_, 0);
    out[1] = from(rim_, 4);
    return out;
}

void RenderObject::redraw(const std::vector<std::uint64_t>& wheels) const {
    if (tire_ != 0) refresh_mesh(image_base_, tire_, address(), wheels, false);
    if (rim_ != 0) refresh_mesh(image_base_, rim_, address(), wheels, true);
}

void refresh_mesh(std::uint64_t image_base, std::uint64_t controller, std::uint64_t render,
                  const std::vector<std::uint64_t>& wheels, bool rim) {
    const std::uint64_t type =
        image_base + (rim ? game_rva::kRimControllerType : game_rva::kTireControllerType);
    // Both the type word and the back link are compared before the list and slot pointers are
    // followed, so a mismatch faults with no entry changed.
    if (peek<std::uint64_t>(controller) != type ||
        peek<std::uint64_t>(controller + kControllerRender) != render)
        os::raise_access_fault();
    const auto list = peek<std::uint64_t>(controller + render_field::kControllerWheels);
    const auto slots = peek<std::uint64_t>(controller + render_field::kControllerSlots);
    for (std::uint64_t k = 0; k < 4; ++k) {
        const auto entry = peek<std::uint64_t>(list + 8 + 8 * k);
        const std::uint64_t wheel =
            wheel_with_id(wheels, peek<std::uint32_t>(entry + render_field::kEntryId));
        // An entry whose wheel is not in the list keeps its old sizes.
        if (wheel != 0) draw_entry(entry, slots + kSlotStride * k, wheel, rim);
    }
}

}  // namespace vornsim
