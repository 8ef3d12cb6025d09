// Cost of one guarded read, of re-verifying a binding, of the per-tick continuous application and
// of the full application with its wheel-dimension work on a bound simulated vehicle, with the
// number of guarded-read system calls each makes.

#include <benchmark/benchmark.h>

#include <string>

#include "geometry/game_memory.h"
#include "geometry/stance_writer.h"
#include "geometry/wheel_binding.h"
#include "platform/memory.h"
#include "sim/game/sim_game.h"
#include "sim/game/sim_memory.h"
#include "sim/host/stand_in_host.h"

namespace {

struct BoundVehicle {
    vornsim::StandInHost host;
    vornsim::SimGame game{host};
    rakoda::VehicleRef ref;
    rakoda::StanceBinding binding;

    BoundVehicle() { rebind(); }
    // A car as the game builds it: its wheel cylinders still the model's.
    void replace() {
        game.delete_vehicle(ref);
        rebind();
    }

  private:
    void rebind() {
        ref = game.create_vehicle();
        rakoda::VehicleCapture capture;
        std::string message;
        if (!rakoda::capture_vehicle(ref, capture) ||
            !rakoda::bind_vehicle(capture, binding, message))
            throw std::runtime_error("bind failed: " + message);
    }
};

void count_reads(benchmark::State& state, std::uint64_t first_read) {
    state.counters["reads"] =
        benchmark::Counter(static_cast<double>(rakoda::platform::read_system_calls() - first_read),
                           benchmark::Counter::kAvgIterations);
}

// One guarded read of eight bytes: the unit the other geometry costs are counted in.
void BM_GuardedRead(benchmark::State& state) {
    vornsim::SimBlock block(vornsim::page_size());
    std::uint64_t value = 0;
    for (auto _ : state) {
        if (!rakoda::read_game_value(block.address(), value)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_GuardedRead);

void BM_VerifyBinding(benchmark::State& state) {
    BoundVehicle v;
    std::string message;
    const std::uint64_t reads = rakoda::platform::read_system_calls();
    for (auto _ : state) {
        if (!rakoda::verify_binding(v.binding, message)) state.SkipWithError(message.c_str());
    }
    count_reads(state, reads);
}
BENCHMARK(BM_VerifyBinding);

// state.range(0) == 1: the target height moves every tick, as between presets.
void BM_ContinuousApplication(benchmark::State& state) {
    BoundVehicle v;
    const bool changing = state.range(0) != 0;
    rakoda::StanceSettings settings;
    rakoda::StanceWorkingValues target = rakoda::to_working_values(settings);
    target[rakoda::kFrontTrack] = 30.0;
    std::string message;
    rakoda::apply_stance_continuous(v.binding, settings, target, message);
    const std::uint64_t reads = rakoda::platform::read_system_calls();
    double step = 0.0;
    for (auto _ : state) {
        if (changing) {
            step = step >= 60.0 ? 0.0 : step + 0.25;
            target[rakoda::kFrontHeight] = -step;
            target[rakoda::kRearHeight] = -step;
        }
        if (!rakoda::apply_stance_continuous(v.binding, settings, target, message))
            state.SkipWithError(message.c_str());
    }
    count_reads(state, reads);
}
BENCHMARK(BM_ContinuousApplication)->Arg(0)->Arg(1)->ArgName("changing");

rakoda::StanceSettings bigger_wheels(std::int32_t diameter) {
    rakoda::StanceSettings s;
    s.front_camber_tenths = -20;
    s.front_wheel_diameter_percent = diameter;
    s.rear_wheel_width_percent = 120;
    return s;
}

// state.range(0): 0 the same wheel sizes again (reads only), 1 a resize of the car's own
// cylinders, 2 the first resize of a car as the game built it (clones included).
void BM_FullApplication(benchmark::State& state) {
    BoundVehicle v;
    std::string message;
    if (!rakoda::apply_stance(v.binding, bigger_wheels(110), message))
        state.SkipWithError(message.c_str());
    const std::uint64_t reads = rakoda::platform::read_system_calls();
    std::uint64_t paused_reads = 0;
    bool flip = false;
    for (auto _ : state) {
        if (state.range(0) == 2) {
            state.PauseTiming();
            const std::uint64_t before = rakoda::platform::read_system_calls();
            v.replace();
            paused_reads += rakoda::platform::read_system_calls() - before;
            state.ResumeTiming();
        }
        flip = !flip;
        const std::int32_t diameter = state.range(0) == 1 && flip ? 105 : 110;
        if (!rakoda::apply_stance(v.binding, bigger_wheels(diameter), message))
            state.SkipWithError(message.c_str());
    }
    state.counters["reads"] = benchmark::Counter(
        static_cast<double>(rakoda::platform::read_system_calls() - reads - paused_reads),
        benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullApplication)->Arg(0)->Arg(1)->Arg(2)->ArgName("work");

}  // namespace
