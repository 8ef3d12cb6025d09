/*
 * Publishes one snapshot of values into a block of memory that others read while it is being
 * written. write_ui_state_block makes the sequence counter odd, write_fields rewrites the rest of
 * the block through put, and the counter then becomes even again. A reader's copy is whole only if
 * the counter was even and unchanged from before the copy to after it. The counter does not keep
 * two writers apart, so calls for the same block must not overlap.
 */
#include "ui/ui_state_block.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

namespace rakoda {
namespace {

// The script decodes the block as little-endian; every target of the plugin is little-endian,
// so native stores are the wire order.
static_assert(std::endian::native == std::endian::little);

// Relaxed single-field stores: the sequence increments around them give the ordering, and a
// reader on another thread never races with a plain store.
template <typename T>
void put(T& field, T value) {
    // T is deduced from both arguments, so a value must have exactly its field's type; hence the
    // 0u and the casts in write_fields.
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Rewrites all N characters, so no tail of a longer earlier text survives. With limit equal to N
// the text may fill the field and leave no terminator, as an eight-character plate does.
template <std::size_t N>
void put_text(char (&field)[N], std::string_view text, std::size_t limit) {
    const std::size_t used = text.size() < limit ? text.size() : limit;
    for (std::size_t i = 0; i < N; ++i) put(field[i], i < used ? text[i] : '\0');
}

// -1 becomes 0 and slot 2 becomes 3, so a zero in the block means no slot.
std::int32_t slot_number(std::int32_t slot) {
    return slot + 1;
}

// Drops the fraction toward zero, so -3.7 gives -3. Converting a double outside the integer's
// range is undefined behaviour, so 1e12 is clamped to 2147483647 before the cast, and NaN and both
// infinities give 0.
std::int32_t integer_part(double value) {
    if (!std::isfinite(value)) return 0;
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    if (value <= kLow) return std::numeric_limits<std::int32_t>::min();
    if (value >= kHigh) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// Leaves the sequence alone, because only the caller may change it around these stores.
void write_fields(UiStateBlock& b, const UiStateValues& v) {
    put(b.magic, kUiStateMagic);
    put(b.layout_version, kUiStateLayoutVersion);
    put(b.state_flags, v.state_flags);
    put(b.last_command_id, v.last_command_id);
    put(b.front_height_mm, v.axle[0]);
    put(b.front_camber_tenths, v.axle[1]);
    put(b.front_track_width_mm, v.axle[2]);
    put(b.rear_height_mm, v.axle[3]);
    put(b.rear_camber_tenths, v.axle[4]);
    put(b.rear_track_width_mm, v.axle[5]);
    // At offset 44 a 64-bit member would be misaligned, so the value goes out in halves:
    // 0x100000002 is stored as low 2, high 1.
    put(b.generation_low, static_cast<std::uint32_t>(v.generation & 0xFFFFFFFFu));
    put(b.generation_high, static_cast<std::uint32_t>(v.generation >> 32));
    put_text(b.session, v.session, sizeof b.session);
    put_text(b.plate, v.plate, sizeof b.plate);
    put(b.reserved76, 0u);
    put_text(b.model_hex, v.model_hex, sizeof b.model_hex);
    // The limit of 127 keeps the last byte zero, so this text is always terminated.
    put_text(b.status_text, v.status_text, sizeof b.status_text - 1);
    put(b.front_wheel_diameter_percent, v.wheels[0]);
    put(b.front_wheel_width_percent, v.wheels[1]);
    put(b.rear_wheel_diameter_percent, v.wheels[2]);
    put(b.rear_wheel_width_percent, v.wheels[3]);
    for (std::size_t i = 0; i < 4; ++i) put(b.dimension_counters[i], v.dimension_counters[i]);
    put(b.loftra_flags, v.loftra_flags);
    put(b.loftra_order, v.order);
    put(b.loftra_duration_ms, v.duration_ms);
    put(b.moving_slot, slot_number(v.moving));
    put(b.stopped_slot, slot_number(v.stopped));
    put(b.target_slot, slot_number(v.target));
    put(b.stored_presets, v.stored_presets);
    put(b.capture_slot, slot_number(v.capture));
    put(b.motion_progress, v.motion_progress);
    put(b.last_speed, v.last_speed);
    for (std::size_t slot = 0; slot < 3; ++slot)
        for (std::size_t i = 0; i < 6; ++i)
            put(b.preset_values[slot][i], integer_part(v.preset_values[slot][i]));
    for (std::size_t i = 0; i < 6; ++i) put(b.preset_keys[i], v.preset_keys[i]);
    put(b.pointer_flags, v.pointer_flags);
    put(b.cursor_x, v.cursor_x);
    put(b.cursor_y, v.cursor_y);
    put(b.client_width, v.client_width);
    put(b.client_height, v.client_height);
    put(b.press_count, v.press_count);
    put(b.release_count, v.release_count);
    put(b.press_x, v.press_x);
    put(b.press_y, v.press_y);
    put(b.wheel, v.wheel);
    put(b.parked_slot, slot_number(v.parked));
    put(b.auto_mode, v.auto_mode);
    for (std::size_t i = 0; i < 3; ++i) put(b.pad_chords[i], v.pad_chords[i]);
    for (unsigned char& byte : b.reserved452) put(byte, static_cast<unsigned char>(0));
}

}  // namespace

void write_ui_state_block(UiStateBlock& block, const UiStateValues& values) {
    std::atomic_ref<std::uint32_t> sequence(block.sequence);
    // Needs an even counter on entry. Wrapping from 0xFFFFFFFF to 0 keeps the odd and even turns
    // intact.
    sequence.fetch_add(1, std::memory_order_relaxed);
    // No field store may become visible before the counter turned odd.
    std::atomic_thread_fence(std::memory_order_release);
    write_fields(block, values);
    // Release order makes every field store visible to a reader that acquires this even value.
    sequence.fetch_add(1, std::memory_order_release);
}

}  // namespace rakoda
