/*
 * Reads each wheel's sizes back out of simulated memory and turns them into a report and its text.
 * The wheel's own fields are probed first, and its render id and collision key then lead to what
 * is drawn and to the cylinder in use.
 */
#include "sim/game/wheel_report.h"

#include <cstdio>

#include "sim/game/wheel_sizes.h"

namespace vornsim {

WheelSizesReport wheel_sizes_report(const SimVehicle& v) {
    WheelSizesReport out;
    for (std::size_t i = 0; i < v.wheel_set.size(); ++i) {
        const std::uint64_t w = v.wheel_set.wheel(i);
        WheelDimensions d{};
        std::uint32_t render_id = 0;
        std::uint16_t key = 0;
        WheelSizeReport r;
        // The first probe fills all four dimensions, since they lie side by side from 0x1290 to
        // 0x129C in the order of WheelDimensions.
        r.read = look(w + wheel_size_field::kRadius, d) &&
                 look(w + wheel_size_field::kContactRadius, r.contact_radius_m) &&
                 look(w + wheel_field::kRenderId, render_id) &&
                 look(w + wheel_size_field::kCollisionKey, key);
        if (!r.read) {
            // Pushes a fresh entry instead of r, which may already hold a contact radius from a
            // probe that succeeded.
            out.wheels.push_back(WheelSizeReport{false});
            continue;
        }
        r.radius_m = d[0];
        r.rim_radius_m = d[1];
        r.width_m = d[2];
        r.rim_width_m = d[3];
        if (v.render) {
            // Looked up by the render id stored in the wheel, not by its index.
            const auto drawn = v.render->drawn(render_id);
            r.drawn_width_m = drawn[0] * 0.5f;
            r.drawn_rim_radius_m = drawn[1] * 0.5f;
        }
        if (v.collision) {
            const CollisionObjects& c = v.collision->objects();
            const auto cylinder =
                peek<std::uint64_t>(c.parts + sizeof(std::uint64_t) * c.wheel_parts[i]);
            // The shared cylinder for this key; key 26 has its slot at 0x30 + 80 * 26 = 0x850 in
            // the table.
            const auto archetype =
                peek<std::uint64_t>(c.archetype_table + collision_field::kArchetypeFirst +
                                    collision_field::kArchetypeStride * key);
            const auto size = cylinder_size(cylinder);
            r.cylinder_radius_m = size[0];
            r.cylinder_width_m = 2.0f * size[1];
            // Compares addresses, not sizes, so a clone that has not been resized already counts
            // as owned.
            r.cylinder_owned = cylinder != archetype;
        }
        out.wheels.push_back(r);
    }
    return out;
}

std::string to_text(const WheelSizesReport& report) {
    std::string text;
    char line[256];
    for (std::size_t i = 0; i < report.wheels.size(); ++i) {
        const WheelSizeReport& r = report.wheels[i];
        if (!r.read) {
            std::snprintf(line, sizeof(line), "wheel %zu: cannot be read\n", i);
            text += line;
            continue;
        }
        // The drawn pair is width, then rim radius. The rim width is in the report but not in this
        // line.
        std::snprintf(line, sizeof(line),
                      "wheel %zu: radius %.4f m rim %.4f m width %.4f m drawn %.4f/%.4f m "
                      "contact %.4f m cylinder %.4f x %.4f m %s\n",
                      i, r.radius_m, r.rim_radius_m, r.width_m, r.drawn_width_m,
                      r.drawn_rim_radius_m, r.contact_radius_m, r.cylinder_radius_m,
                      r.cylinder_width_m, r.cylinder_owned ? "owned" : "shared with the model");
        text += line;
    }
    return text;
}

}  // namespace vornsim
