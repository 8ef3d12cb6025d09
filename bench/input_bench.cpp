// Cost of the input work every tick adds (the preset-key poll, the pointer snapshot) and of what
// the game pays per call through a rewritten import slot or the replaced window procedure.

#include <benchmark/benchmark.h>

#include <stdexcept>

#include "host/entry_points.h"
#include "host/plugin_state.h"
#include "input/pointer_snapshot.h"
#include "input/preset_keys.h"
#include "sim/game/sim_game.h"
#include "sim/host/stand_in_host.h"
#include "sim/os/desktop.h"
#include "sim/os/user32.h"
#include "support/allocation_counter.h"
#include "support/host_table.h"

namespace {

namespace u = vornsim::os::user32;

struct GameWithGuard {
    vornsim::StandInHost host;
    vornsim::SimGame game{host};

    GameWithGuard() {
        rakoda::PluginInfo info{};
        if (vorn_plugin_init(rakoda::test::plugin_api(host), &info) != 0)
            throw std::runtime_error("init failed");
        if (rakoda::plugin_state().input_guard.coverage != 0xFF)
            throw std::runtime_error("guard incomplete");
        game.enter_vehicle(game.create_vehicle());
        host.tick(0.5);
        rakoda::plugin_state().preset_bindings = {{{0x70, 0}, {0x71, 1}, {0, 0}}};
    }
    ~GameWithGuard() { vorn_plugin_shutdown(rakoda::test::plugin_api(host)); }
};

// Allocations per iteration as a counter.
template <typename Body>
void measure(benchmark::State& state, Body body) {
    const std::size_t before = rakoda::test::allocation_count();
    for (auto _ : state) body();
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(rakoda::test::allocation_count() - before),
                           benchmark::Counter::kAvgIterations);
}

// Two bound keys and no capture: five key reads through the plugin's own import; no key goes
// down. Armed, a capture reads all 247 keys.
void BM_PollPresetKeys(benchmark::State& state) {
    GameWithGuard g;
    measure(state, [] { rakoda::poll_preset_keys(); });
}
BENCHMARK(BM_PollPresetKeys);

void BM_PollPresetKeysCapturing(benchmark::State& state) {
    GameWithGuard g;
    rakoda::plugin_state().capture_slot = 2;
    measure(state, [] { rakoda::poll_preset_keys(); });
}
BENCHMARK(BM_PollPresetKeysCapturing);

void BM_PointerSnapshot(benchmark::State& state) {
    GameWithGuard g;
    rakoda::InputGuard& guard = rakoda::plugin_state().input_guard;
    measure(state, [&] { benchmark::DoNotOptimize(rakoda::take_pointer_snapshot(guard)); });
}
BENCHMARK(BM_PointerSnapshot);

// The game's GetAsyncKeyState: the system's function, then through the rewritten slot.
void BM_GameKeyReadOriginal(benchmark::State& state) {
    GameWithGuard g;
    measure(state, [] { benchmark::DoNotOptimize(u::GetAsyncKeyState(0x41)); });
}
BENCHMARK(BM_GameKeyReadOriginal);

void BM_GameKeyReadThroughGuard(benchmark::State& state) {
    GameWithGuard g;
    const auto read = reinterpret_cast<decltype(&u::GetAsyncKeyState)>(
        g.game.input().slot_content("USER32.dll!GetAsyncKeyState"));
    measure(state, [&] { benchmark::DoNotOptimize(read(0x41)); });
}
BENCHMARK(BM_GameKeyReadThroughGuard);

// A mouse move dispatched through the game's slot to its window, by our procedure.
void BM_GameDispatchThroughGuard(benchmark::State& state) {
    GameWithGuard g;
    const auto dispatch = reinterpret_cast<decltype(&u::DispatchMessageW)>(
        g.game.input().slot_content("USER32.dll!DispatchMessageW"));
    const u::MSG msg{g.game.input().window(), 0x0200, 0, 0, 0, {}, 0};
    measure(state, [&] { benchmark::DoNotOptimize(dispatch(&msg)); });
}
BENCHMARK(BM_GameDispatchThroughGuard);

}  // namespace
