// Cost of one frame of the shipped menu script in the stand-in Luau runtime, with one pad
// connected and at rest: closed (F6, and one of the four pads for its chord) and open on each
// page, against this plugin's block. Each iteration publishes the block first, as every tick
// does, so the script reads a new copy each frame as in the game.
// Counters: Luau VM instructions and bytes allocated in one frame (collector stopped).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "host/plugin_state.h"
#include "sim/host/game_folder.h"
#include "sim/host/menu_script_host.h"
#include "sim/os/desktop.h"
#include "ui/ui_publish.h"
#include "ui/ui_script_install.h"

namespace {

namespace fs = std::filesystem;

constexpr int kF6 = 0x75;

// The script installed from the shipped template into a private game folder and loaded.
class InstalledMenu {
  public:
    InstalledMenu() : root_(vornsim::make_temp_directory("rakoda-bench-menu")) {
        const fs::path plugin = root_ / "plugins" / "rakoda";
        fs::create_directories(plugin / "ui");
        fs::copy_file(fs::path(RAKODA_DATA_DIR) / "ui" / "rakoda.luau",
                      plugin / "ui" / "rakoda.luau");
        rakoda::install_ui_script(plugin);
        rakoda::PluginState& state = rakoda::plugin_state();
        state.tracked_key = rakoda::VehicleKey{0x2b5f, "RKD 01"};
        state.profile_read = true;
        state.status_text = "Setting updated.";
        rakoda::publish_ui_state(true);
        vornsim::os::set_pad(0, vornsim::os::PadInput{});
        host_ = std::make_unique<vornsim::MenuScriptHost>(
            root_ / "scripts", [this](int key) { return keys_.count(key) > 0; });
        host_->load();
    }
    ~InstalledMenu() {
        host_.reset();
        vornsim::os::set_pad(0, vornsim::os::PadInput{false});
        rakoda::plugin_state().tracked_key.reset();
        fs::remove_all(root_);
    }

    void open(const char* page) {
        keys_.insert(kF6);
        host_->frame();
        keys_.erase(kF6);
        host_->frame();
        host_->evaluate(std::string("(function() Rakoda.menu.page = '") + page + "' end)()");
    }
    vornsim::MenuScriptHost& host() { return *host_; }

  private:
    fs::path root_;
    std::set<int> keys_;
    std::unique_ptr<vornsim::MenuScriptHost> host_;
};

void run_frames(benchmark::State& state, const char* page) {
    InstalledMenu menu;
    if (page) menu.open(page);
    // A few frames first: the first frame of a page also makes its texts for the first time.
    for (int i = 0; i < 3; ++i) {
        rakoda::publish_ui_state(true);
        menu.host().frame();
    }
    rakoda::publish_ui_state(true);
    const vornsim::MenuScriptCost cost = menu.host().measured_frame();
    for (auto _ : state) {
        rakoda::publish_ui_state(true);
        menu.host().frame();
    }
    state.counters["luau_instructions"] = static_cast<double>(cost.instructions);
    state.counters["garbage_bytes"] = static_cast<double>(cost.garbage_bytes);
    state.counters["draw_calls"] = static_cast<double>(menu.host().last_frame().ops.size());
    if (!menu.host().errors().empty()) state.SkipWithError(menu.host().errors().front().c_str());
}

void BM_MenuFrameClosed(benchmark::State& state) {
    run_frames(state, nullptr);
}
BENCHMARK(BM_MenuFrameClosed);

void BM_MenuFrameStance(benchmark::State& state) {
    run_frames(state, "Stance");
}
BENCHMARK(BM_MenuFrameStance);

void BM_MenuFrameLoftra(benchmark::State& state) {
    run_frames(state, "Loftra");
}
BENCHMARK(BM_MenuFrameLoftra);

}  // namespace
