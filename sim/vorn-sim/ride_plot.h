#pragma once
// The ride over time as a picture: each axle's ride height, camber and track width against time,
// from the geometry the simulated game held at every tick, with the preset heights marked.

#include <string>
#include <vector>

#include "sim/game/geometry_report.h"

namespace vornsim {

struct RideSample {
    double time_s = 0.0;
    VehicleReport report;
};

// One stored preset's ride heights, millimetres of change from the vehicle as built.
struct PresetMark {
    int slot = 0;  // 1 to 3
    double front_mm = 0.0;
    double rear_mm = 0.0;
};

// A step of the scenario worth seeing on the time axis ("drive car 30").
struct RideEvent {
    double time_s = 0.0;
    std::string text;
};

// Per axle, as an aligner and a tape measure would read it, relative to the vehicle as built.
struct AxleReading {
    double height_mm = 0.0;
    double camber_deg = 0.0;
    double track_mm = 0.0;
};
AxleReading read_axle(const VehicleReport& now, const VehicleReport& built, bool front);

std::string ride_plot_svg(const std::string& title, const std::vector<RideSample>& samples,
                          const VehicleReport& built, const std::vector<PresetMark>& presets,
                          const std::vector<RideEvent>& events);

}  // namespace vornsim
