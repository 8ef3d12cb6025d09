// Cost of the air suspension's per-tick step: a vehicle held at rest on its settings relative
// to its native height reference (reads, no writes), a vehicle gliding between two presets, and
// ten parked vehicles held at rest; guarded reads and heap allocations per tick.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/wheel_binding.h"
#include "loftra/loftra_commands.h"
#include "loftra/loftra_step.h"
#include "platform/memory.h"
#include "sim/game/sim_game.h"
#include "sim/host/stand_in_host.h"
#include "support/allocation_counter.h"

namespace {

constexpr double kTick = 1.0 / 60.0;

// A bound vehicle whose air suspension holds one stored preset and its native reference.
struct HeldVehicle {
    rakoda::VehicleRef ref;
    rakoda::StanceBinding binding;
    rakoda::StanceSettings settings;
    rakoda::LoftraState loftra;
    bool applied = true;

    HeldVehicle(vornsim::SimGame& game, std::uint64_t serial) {
        ref = game.create_vehicle({0x4C0F7000u + serial, "AIR " + std::to_string(serial), 4});
        rakoda::VehicleCapture capture;
        std::string message;
        if (!rakoda::capture_vehicle(ref, capture) ||
            !rakoda::bind_vehicle(capture, binding, message))
            throw std::runtime_error("bind failed: " + message);
        settings.front_height_mm = -40;
        settings.rear_height_mm = -30;
        loftra.loaded = true;
        loftra.settings.presets[0] = {true, rakoda::to_working_values(settings)};
        rakoda::reset_motion(loftra.motion, rakoda::to_working_values(settings));
        rakoda::capture_native_reference(loftra, binding);
        step();  // the first step writes the held values; every later one only reads
    }
    void step() {
        rakoda::loftra_vehicle_step(loftra, binding, settings, ref, applied, kTick, false);
    }
};

struct Counts {
    std::uint64_t reads = rakoda::platform::read_system_calls();
    std::size_t allocations = rakoda::test::allocation_count();

    void report(benchmark::State& state, double vehicles) const {
        const double iterations = static_cast<double>(state.iterations());
        const double r = static_cast<double>(rakoda::platform::read_system_calls() - reads);
        const double a = static_cast<double>(rakoda::test::allocation_count() - allocations);
        state.counters["reads_per_vehicle"] = r / iterations / vehicles;
        state.counters["allocs_per_tick"] = a / iterations;
        state.counters["vehicles"] = vehicles;  // the time per vehicle is Time / vehicles
    }
};

void BM_LoftraHeldAtRest(benchmark::State& state) {
    vornsim::StandInHost host;
    vornsim::SimGame game{host};
    HeldVehicle v(game, 1);
    const Counts counts;
    for (auto _ : state) {
        v.step();
        if (!v.applied) state.SkipWithError("the held write was refused");
    }
    counts.report(state, 1);
}
BENCHMARK(BM_LoftraHeldAtRest);

// Back and forth between a low and a high preset, a new glide whenever one arrives.
void BM_LoftraMoving(benchmark::State& state) {
    vornsim::StandInHost host;
    vornsim::SimGame game{host};
    HeldVehicle v(game, 1);
    rakoda::StanceSettings high;
    high.front_height_mm = 30;
    high.rear_height_mm = 35;
    high.front_camber_tenths = -10;
    v.loftra.settings.presets[1] = {true, rakoda::to_working_values(high)};
    std::size_t next = 1;
    const Counts counts;
    for (auto _ : state) {
        if (!v.loftra.motion.running) {
            rakoda::apply_loftra_preset(v.loftra, v.settings, v.ref, next, false);
            next = 1 - next;
        }
        v.step();
        if (!v.applied) state.SkipWithError("the glide's write was refused");
    }
    counts.report(state, 1);
}
BENCHMARK(BM_LoftraMoving);

void BM_LoftraTenParkedAtRest(benchmark::State& state) {
    vornsim::StandInHost host;
    vornsim::SimGame game{host};
    std::vector<HeldVehicle> parked;
    parked.reserve(10);
    for (std::uint64_t i = 0; i < 10; ++i) parked.emplace_back(game, i + 1);
    const Counts counts;
    for (auto _ : state) {
        for (HeldVehicle& v : parked) {
            v.step();
            if (!v.applied) state.SkipWithError("a held write was refused");
        }
    }
    counts.report(state, 10);
}
BENCHMARK(BM_LoftraTenParkedAtRest);

}  // namespace
