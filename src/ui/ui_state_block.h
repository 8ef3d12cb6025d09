#pragma once
// The 512-byte block the menu script reads straight from process memory. Its layout is a wire
// format shared with the script: every offset is fixed and every integer is little-endian.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rakoda {

inline constexpr std::uint32_t kUiStateMagic = 0x524B4436;
inline constexpr std::uint32_t kUiStateLayoutVersion = 4;

namespace ui_state_flag {
inline constexpr std::uint32_t kActive = 1u << 0;
inline constexpr std::uint32_t kTracked = 1u << 1;
inline constexpr std::uint32_t kProfileRead = 1u << 2;
inline constexpr std::uint32_t kGeometryApplied = 1u << 3;
inline constexpr std::uint32_t kInputHeld = 1u << 4;
inline constexpr std::uint32_t kKeylessCar = 1u << 5;  // a four-wheel car without a usable plate
// The tracked car's settings differ from what its profile on disk holds (no profile: the stock
// stance).
inline constexpr std::uint32_t kUnsaved = 1u << 6;
// The status text was published before the latest change of vehicle selection and has not
// changed since: it is about the previous vehicle. The menu reads nothing while it is closed.
inline constexpr std::uint32_t kEarlierStatus = 1u << 7;
// The game imports an XInput function the plugin can read the pads through: chords can be bound.
inline constexpr std::uint32_t kPadChordsOffered = 1u << 8;
// The chord file could not be read at start-up: every chord is unbound until the player binds one.
inline constexpr std::uint32_t kPadChordsUnreadable = 1u << 9;
}  // namespace ui_state_flag

// Written only through write_ui_state_block; readers copy it under the sequence check.
struct alignas(8) UiStateBlock {
    std::uint32_t sequence;  // odd while a publication is being written
    std::uint32_t magic;
    std::uint32_t layout_version;
    std::uint32_t state_flags;
    std::uint32_t last_command_id;
    std::int32_t front_height_mm;
    std::int32_t front_camber_tenths;
    std::int32_t front_track_width_mm;
    std::int32_t rear_height_mm;
    std::int32_t rear_camber_tenths;
    std::int32_t rear_track_width_mm;
    std::uint32_t generation_low;
    std::uint32_t generation_high;
    char session[16];
    char plate[8];
    std::uint32_t reserved76;
    char model_hex[16];
    char status_text[128];
    std::int32_t front_wheel_diameter_percent;
    std::int32_t front_wheel_width_percent;
    std::int32_t rear_wheel_diameter_percent;
    std::int32_t rear_wheel_width_percent;
    std::uint32_t dimension_counters[4];
    std::uint32_t loftra_flags;
    std::int32_t loftra_order;
    std::int32_t loftra_duration_ms;
    std::int32_t moving_slot;
    std::int32_t stopped_slot;
    std::int32_t target_slot;
    std::uint32_t stored_presets;
    std::int32_t capture_slot;
    std::int32_t motion_progress;
    std::int32_t last_speed;
    std::int32_t preset_values[3][6];
    std::uint32_t preset_keys[6];
    std::uint32_t pointer_flags;
    std::int32_t cursor_x;
    std::int32_t cursor_y;
    std::int32_t client_width;
    std::int32_t client_height;
    std::uint32_t press_count;
    std::uint32_t release_count;
    std::int32_t press_x;
    std::int32_t press_y;
    std::int32_t wheel;
    std::int32_t parked_slot;
    std::uint32_t auto_mode;
    std::uint32_t pad_chords[3];  // per slot: held button in the low 16 bits, pressed in the high
    unsigned char reserved452[60];
};
static_assert(sizeof(UiStateBlock) == 512);
static_assert(offsetof(UiStateBlock, magic) == 4);
static_assert(offsetof(UiStateBlock, layout_version) == 8);
static_assert(offsetof(UiStateBlock, state_flags) == 12);
static_assert(offsetof(UiStateBlock, last_command_id) == 16);
static_assert(offsetof(UiStateBlock, front_height_mm) == 20);
static_assert(offsetof(UiStateBlock, rear_track_width_mm) == 40);
static_assert(offsetof(UiStateBlock, generation_low) == 44);
static_assert(offsetof(UiStateBlock, generation_high) == 48);
static_assert(offsetof(UiStateBlock, session) == 52);
static_assert(offsetof(UiStateBlock, plate) == 68);
static_assert(offsetof(UiStateBlock, reserved76) == 76);
static_assert(offsetof(UiStateBlock, model_hex) == 80);
static_assert(offsetof(UiStateBlock, status_text) == 96);
static_assert(offsetof(UiStateBlock, front_wheel_diameter_percent) == 224);
static_assert(offsetof(UiStateBlock, rear_wheel_width_percent) == 236);
static_assert(offsetof(UiStateBlock, dimension_counters) == 240);
static_assert(offsetof(UiStateBlock, loftra_flags) == 256);
static_assert(offsetof(UiStateBlock, loftra_order) == 260);
static_assert(offsetof(UiStateBlock, loftra_duration_ms) == 264);
static_assert(offsetof(UiStateBlock, moving_slot) == 268);
static_assert(offsetof(UiStateBlock, stopped_slot) == 272);
static_assert(offsetof(UiStateBlock, target_slot) == 276);
static_assert(offsetof(UiStateBlock, stored_presets) == 280);
static_assert(offsetof(UiStateBlock, capture_slot) == 284);
static_assert(offsetof(UiStateBlock, motion_progress) == 288);
static_assert(offsetof(UiStateBlock, last_speed) == 292);
static_assert(offsetof(UiStateBlock, preset_values) == 296);
static_assert(offsetof(UiStateBlock, preset_keys) == 368);
static_assert(offsetof(UiStateBlock, pointer_flags) == 392);
static_assert(offsetof(UiStateBlock, cursor_x) == 396);
static_assert(offsetof(UiStateBlock, wheel) == 428);
static_assert(offsetof(UiStateBlock, parked_slot) == 432);
static_assert(offsetof(UiStateBlock, auto_mode) == 436);
static_assert(offsetof(UiStateBlock, pad_chords) == 440);
static_assert(offsetof(UiStateBlock, reserved452) == 452);

// Everything one publication shows. Slots are zero-based here (-1 for none); the block stores
// them plus one. Preset values are stored as their integer part.
struct UiStateValues {
    std::uint32_t state_flags = 0;
    std::uint32_t last_command_id = 0;
    std::int32_t axle[6]{};  // front height, camber, track width, then the rear
    std::uint64_t generation = 0;
    std::string_view session;
    std::string_view plate;
    std::string_view model_hex;  // 16 lowercase hexadecimal digits
    std::string_view status_text;
    std::int32_t wheels[4]{};  // front diameter, front width, rear diameter, rear width
    std::uint32_t dimension_counters[4]{};
    std::uint32_t loftra_flags = 0;
    std::int32_t order = 0;
    std::int32_t duration_ms = 0;
    std::int32_t moving = -1;
    std::int32_t stopped = -1;
    std::int32_t target = -1;
    std::uint32_t stored_presets = 0;
    std::int32_t capture = -1;
    std::int32_t motion_progress = 1000;
    std::int32_t last_speed = 0;
    double preset_values[3][6]{};
    std::uint32_t preset_keys[6]{};
    std::uint32_t pointer_flags = 0;
    std::int32_t cursor_x = 0;
    std::int32_t cursor_y = 0;
    std::int32_t client_width = 0;
    std::int32_t client_height = 0;
    std::uint32_t press_count = 0;
    std::uint32_t release_count = 0;
    std::int32_t press_x = 0;
    std::int32_t press_y = 0;
    std::int32_t wheel = 0;
    std::int32_t parked = -1;
    std::uint32_t auto_mode = 0;
    std::uint32_t pad_chords[3]{};
};

// One publication: the sequence becomes odd, every field is rewritten, the sequence becomes even.
// Takes no lock and allocates nothing; a reader may copy the block from any thread meanwhile.
void write_ui_state_block(UiStateBlock& block, const UiStateValues& values);

}  // namespace rakoda
