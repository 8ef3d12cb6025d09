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
// the pointer snapshot Ctrl and the left button.
void BM_LightTick(benchmark::State& state) {
    RunningPlugin p;
    rakoda::PluginState& plugin = rakoda::plugin_state();
    plugin.preset_bindings = {{{0x70, 0}, {0, 0}, {0, 0}}};
    const std::size_t key_reads = vornsim::os::async_key_reads();
    for (auto _ : state) {
        plugin.heavy_accumulator = 0.0;  // keep every measured tick a light one
        plugin.ui_poll_accumulator = 0.0;
        p.host.tick(0.001);
    }
    state.counters["key_reads"] =
        benchmark::Counter(static_cast<double>(vornsim::os::async_key_reads() - key_reads),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LightTick);

// The command file does not exist: the poll finds nothing to read.
void BM_UiPollWithoutCommands(benchmark::State& state) {
    RunningPlugin p;
    for (auto _ : state) rakoda::poll_ui_commands();
}
BENCHMARK(BM_UiPollWithoutCommands);

void BM_HeavyTick(benchmark::State& state) {
    RunningPlugin p;
    const std::uint64_t reads = rakoda::platform::read_system_calls();
    for (auto _ : state) p.host.tick(0.5);
    state.counters["reads"] =
        benchmark::Counter(static_cast<double>(rakoda::platform::read_system_calls() - reads),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HeavyTick);

}  // namespace
