// Cost of the two pieces of UI work that run on (nearly) every tick: one publication of the
// state block, and one poll of a command file that has not changed.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/plugin_state.h"
#include "sim/host/game_folder.h"
#include "ui/ui_poll.h"
#include "ui/ui_publish.h"

namespace {

void BM_PublishUiState(benchmark::State& state) {
    rakoda::PluginState& plugin = rakoda::plugin_state();
    plugin.tracked_key = rakoda::VehicleKey{0x2b5f, "RKD 01"};
    plugin.status_text = "Setting updated.";
    for (auto _ : state) rakoda::publish_ui_state(true);
    plugin.tracked_key.reset();
}
BENCHMARK(BM_PublishUiState);

void BM_PollUnchangedCommandFile(benchmark::State& state) {
    const std::filesystem::path dir = vornsim::make_temp_directory("rakoda-bench-ui");
    rakoda::UiBridgeState& ui = rakoda::plugin_state().ui_bridge;
    ui.ui_session = "00c0ffee12345678";
    ui.command_file_path = dir / "rakoda.json";
    std::string text = "{\"commands\":[";
    for (int id = 1; id <= 32; ++id) {
        if (id > 1) text += ",";
        text += "{\"id\":" + std::to_string(id) +
                ",\"generation\":\"0000000000000000\",\"session\":\"" + ui.ui_session +
                "\",\"command\":\"status\"}";
    }
    std::ofstream(ui.command_file_path, std::ios::binary) << text << "]}";
    rakoda::poll_ui_commands();  // the first poll parses; the rest find the file unchanged
    for (auto _ : state) rakoda::poll_ui_commands();
    ui.command_file_path.clear();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PollUnchangedCommandFile);

}  // namespace
