#pragma once
// How a simulated vehicle is being driven: its speed and whether its engine runs, which is what
// the game's in-use reading answers. A vehicle is built standing, engine off; getting in starts
// the engine, and the engine keeps running or not as the scenario says when the player gets out.

#include <cstdint>

namespace vornsim {

struct Driving {
    float speed_mps = 0.0f;  // metres per second, as the game reports it; may be any float
    bool engine_on = false;

    void drive_kmh(double kmh) {
        engine_on = true;
        speed_mps = static_cast<float>(kmh / 3.6);
    }
    void stop() { speed_mps = 0.0f; }
};

// The speed native's answer: the float's bits in the low word of the result.
std::uint32_t speed_answer(const Driving& driving);

}  // namespace vornsim
