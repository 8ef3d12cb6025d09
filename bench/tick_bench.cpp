// Cost of the host's tick with a tracked, applied vehicle in the simulated game: the light tick
// that runs every frame, the command-file poll, and the heavy tick of every half second.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>

#include "host/entry_points.h"
#include "host/plugin_state.h"
#include "platform/memory.h"
#include "sim/game/sim_game.h"
#include "sim/host/game_folder.h"
#include "sim/host/stand_in_host.h"
#include "sim/os/desktop.h"
#include "store/profile_directory.h"
#include "support/allocation_counter.h"
#include "support/host_table.h"
#include "ui/ui_poll.h"

namespace {

struct RunningPlugin {
    vornsim::StandInHost host;
    vornsim::SimGame game{host};
    std::filesystem::path temp = vornsim::make_temp_directory("rakoda-bench");

    RunningPlugin() {
        rakoda::PluginInfo info{};
        if (vorn_plugin_init(rakoda::test::plugin_api(host), &info) != 0)
            throw std::runtime_error("init failed");
        rakoda::PluginState& state = rakoda::plugin_state();
        state.plugin_directory = temp / "rakoda";
        state.profile_directory = rakoda::resolve_profile_directory(temp / "rakoda" / "profiles");
        game.enter_vehicle(game.create_vehicle());
        host.tick(0.5);
        if (!state.geometry_applied) throw std::runtime_error("vehicle not applied");
    }
    ~RunningPlugin() {
        vorn_plugin_shutdown(rakoda::test::plugin_api(host));
        std::filesystem::remove_all(temp);
    }
};

// One preset key bound, no capture armed: the key poll reads F1 and the three modifiers, and
// the pointer snapshot Ctrl and the left button. With a pad chord bound too (chord:1) and a pad
// held as a driver holds it (pad:1), one pad is read a tick; with no pad connected (pad:0), an
// empty index is asked about once a second of ticks; without a chord (chord:0), nothing is read.
void BM_LightTick(benchmark::State& state) {
    RunningPlugin p;
    rakoda::PluginState& plugin = rakoda::plugin_state();
    plugin.preset_bindings = {{{0x70, 0}, {0, 0}, {0, 0}}};
    if (state.range(0) != 0) plugin.pad_chords = {{{}, {0x0100, 0x1000}, {}}};
    vornsim::os::set_pad(0, vornsim::os::PadInput{state.range(1) != 0, 0x0100, 0, 255, 0, 12000});
    const std::size_t key_reads = vornsim::os::async_key_reads();
    const std::size_t pad_reads = vornsim::os::pad_reads();
    const std::size_t allocations = rakoda::test::allocation_count();
    for (auto _ : state) {
        plugin.heavy_accumulator = 0.0;  // keep every measured tick a light one
        plugin.ui_poll_accumulator = 0.0;
        p.host.tick(0.001);
    }
    const auto per_tick = [](std::size_t count) {
        return benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
    };
    state.counters["key_reads"] = per_tick(vornsim::os::async_key_reads() - key_reads);
    state.counters["pad_reads"] = per_tick(vornsim::os::pad_reads() - pad_reads);
    state.counters["allocations"] = per_tick(rakoda::test::allocation_count() - allocations);
}
BENCHMARK(BM_LightTick)->Args({0, 1})->Args({1, 1})->Args({1, 0})->ArgNames({"chord", "pad"});

// The command file does not exist: the poll finds nothing to read.
void BM_UiPollWithoutCommands(benchmark::State& state) {
    RunningPlugin p;
    for (auto _ : state) rakoda::poll_ui_commands();
}
BENCHMARK(BM_UiPollWithoutCommands);

void count_reads(benchmark::State& state, std::uint64_t first_read) {
    state.counters["reads"] =
        benchmark::Counter(static_cast<double>(rakoda::platform::read_system_calls() - first_read),
                           benchmark::Counter::kAvgIterations);
}

void BM_HeavyTick(benchmark::State& state) {
    RunningPlugin p;
    const std::uint64_t reads = rakoda::platform::read_system_calls();
    for (auto _ : state) p.host.tick(0.5);
    count_reads(state, reads);
}
BENCHMARK(BM_HeavyTick);

// The heavy tick with state.range(0) vehicles the player has left: each is kept in the parked
// list and its stance re-applied at every heavy tick.
void BM_HeavyTickParked(benchmark::State& state) {
    RunningPlugin p;
    const vornsim::VehicleRef driven = p.game.occupied_vehicle();
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        p.game.enter_vehicle(p.game.create_vehicle());
        p.host.tick(0.5);
    }
    p.game.enter_vehicle(driven);
    p.host.tick(0.5);
    if (rakoda::plugin_state().parked_vehicles.size() != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("the left vehicles are not parked");
    const std::uint64_t reads = rakoda::platform::read_system_calls();
    for (auto _ : state) p.host.tick(0.5);
    count_reads(state, reads);
}
BENCHMARK(BM_HeavyTickParked)->Arg(0)->Arg(1)->Arg(10)->Arg(50)->ArgName("parked");

}  // namespace
