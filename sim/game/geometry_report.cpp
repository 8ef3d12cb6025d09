/*
 * Turns a vehicle report into text, one line per wheel, with a plain notice for a wheel that could
 * not be read.
 */
#include "sim/game/geometry_report.h"

#include <cstdio>

namespace vornsim {

std::string to_text(const VehicleReport& report) {
    static const char* const kNames[] = {"front left", "front right", "rear left",
                                         "rear right", "wheel 4",     "wheel 5"};
    std::string text;
    // The limit of 6 matches kNames; further wheels are left out.
    for (std::size_t i = 0; i < report.wheels.size() && i < 6; ++i) {
        const WheelReport& w = report.wheels[i];
        char line[128];
        if (!w.read) {
            std::snprintf(line, sizeof(line), "%-11s cannot be read\n", kNames[i]);
            text += line;
            continue;
        }
        // Camber as an aligner reads it on either side: negative when the top leans inward.
        const float camber = w.x_m < 0.0f ? -w.roll_deg : w.roll_deg;
        // A roll of 2 prints as -2.00 at x -0.8 and as +2.00 at x 0.8.
        std::snprintf(line, sizeof(line), "%-11s x %+.4f m  camber %+.2f deg  height %+.4f m\n",
                      kNames[i], static_cast<double>(w.x_m), static_cast<double>(camber),
                      static_cast<double>(w.height_offset_m));
        text += line;
    }
    return text;
}

}  // namespace vornsim
