/*
 * Reads and writes wheel dimensions at fixed offsets from a wheel's address. The setters leave the
 * contact values alone, so a caller that changes a size has to call refresh_contact() before
 * physics sees it; mod_shop_resize() does the whole sequence.
 */
#include "sim/game/wheel_sizes.h"

#include "sim/game/sim_memory.h"

namespace vornsim {

WheelDimensions native_dimensions(std::uint64_t wheel) {
    return {peek<float>(wheel + wheel_size_field::kRadius),
            peek<float>(wheel + wheel_size_field::kRimRadius),
            peek<float>(wheel + wheel_size_field::kWidth),
            peek<float>(wheel + wheel_size_field::kRimWidth)};
}

std::array<float, 4> auxiliary_dimensions(std::uint64_t wheel) {
    std::array<float, 4> out{};
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = peek<float>(wheel + wheel_size_field::kAuxiliary[i]);
    return out;
}

void set_wheel_radii(std::uint64_t wheel, float radius, float rim_radius) {
    // Written so that NaN is refused along with zero and negatives; the rim radius then stays
    // unchanged too.
    if (!(radius > 0.0f)) return;
    poke<float>(wheel + wheel_size_field::kRadius, radius);
    poke<float>(wheel + wheel_size_field::kRimRadius, rim_radius);
}

void set_wheel_width(std::uint64_t wheel, float width) {
    poke<float>(wheel + wheel_size_field::kWidth, width);
}

void refresh_contact(std::uint64_t wheel) {
    poke<float>(wheel + wheel_size_field::kContactRadius,
                peek<float>(wheel + wheel_size_field::kRadius));
    poke<float>(wheel + wheel_size_field::kContactWidth,
                peek<float>(wheel + wheel_size_field::kWidth));
}

void mod_shop_resize(std::uint64_t wheel, const WheelDimensions& native) {
    // Read before the setters overwrite it, as the ratios need the old size. The current radius
    // and width must not be zero.
    const WheelDimensions old = native_dimensions(wheel);
    const float diameter = native[0] / old[0];
    const float width = native[2] / old[2];
    // Going from radius 0.30 to 0.36 and width 0.20 to 0.25 scales the third auxiliary value by
    // 1.25 and the others by 1.2.
    const float scale[4] = {diameter, diameter, width, diameter};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint64_t at = wheel + wheel_size_field::kAuxiliary[i];
        poke<float>(at, peek<float>(at) * scale[i]);
    }
    set_wheel_radii(wheel, native[0], native[1]);
    set_wheel_width(wheel, native[2]);
    poke<float>(wheel + wheel_size_field::kRimWidth, native[3]);
    refresh_contact(wheel);
}

}  // namespace vornsim
