#include "host/entry_points.h"

#include <exception>
#include <mutex>
#include <string>
#include <string_view>

#include "geometry/dimension_counters.h"
#include "geometry/game_image.h"
#include "host/plugin_directory.h"
#include "host/plugin_state.h"
#include "host/tick.h"
#include "input/input_guard.h"
#include "input/pad_chords.h"
#include "input/preset_bindings.h"
#include "stance/status_line.h"
#include "store/profile_directory.h"
#include "ui/ui_publish.h"
#include "ui/ui_script_install.h"

namespace rakoda {
namespace {

constexpr std::string_view kScriptTickCapability = "script_tick";
constexpr std::string_view kLoadedLine =
    "Rakoda loaded: persistent model+plate height, total track width and camber; shared "
    "handling untouched";

bool has_script_tick(const HostApi& api) {
    if (api.query_capability == nullptr) return false;
    const HostStringView name = to_host_view(kScriptTickCapability);
    std::uint32_t value = 0;
    return api.query_capability(api.user_data, &name, &value) == 0 && value != 0;
}

// Before the table is accepted, log_message cannot reach the host yet.
void log_through(const HostApi& api, std::int32_t level, std::string_view text) {
    if (api.log == nullptr) return;
    const HostStringView view = to_host_view(text);
    api.log(api.user_data, level, &view);
}

void fill_plugin_info(PluginInfo& info) {
    info.struct_size = kPluginInfoSize;
    info.abi_version = kPluginAbiVersion;
    info.name = to_host_view(kPluginName);
    info.version = to_host_view(kPluginVersion);
    info.author = to_host_view(kPluginAuthor);
}

void resolve_directories(PluginState& state, const HostApi& api) {
    try {
        state.plugin_directory = locate_plugin_directory();
        // Only resolved here: the first save creates it.
        state.profile_directory = resolve_profile_directory(state.plugin_directory / "profiles");
        state.loftra_directory = state.plugin_directory / "airlift";
        state.preset_bindings = load_preset_bindings(*state.loftra_directory);
    } catch (const std::exception& error) {
        log_through(api, kLogWarning, error.what());
    }
}

// Its own guard: a damaged chord file leaves the keys bound. The file stays as it is until the
// player binds a chord.
void load_chord_file(PluginState& state, const HostApi& api) {
    if (!state.loftra_directory) return;
    try {
        state.pad_chords = load_pad_chords(*state.loftra_directory);
    } catch (const std::exception& error) {
        state.pad_chords = PadChords{};
        state.pad_chords_unreadable = true;
        log_through(api, kLogWarning,
                    std::string("Rakoda Loftra pad chord file ") + kPadChordFileName +
                        " cannot be read: " + error.what() +
                        "; every pad chord is unbound until one is bound again.");
    }
}

void install_input_hooks(PluginState& state) {
    const std::uint32_t coverage = install_input_guard(state.input_guard, 0);
    const bool complete = (coverage & kCompleteCoverage) == kCompleteCoverage;
    log_message(complete ? kLogInfo : kLogWarning,
                "Rakoda host input guard import coverage=" + std::to_string(coverage));
}

void start_subsystems() {
    try {
        log_dimension_backend_verdict();
        install_input_hooks(plugin_state());
        install_ui_script(plugin_state().plugin_directory);
    } catch (const std::exception& error) {
        log_message(kLogWarning, std::string("Rakoda UI startup: ") + error.what());
    }
}

void uninstall_input_hooks() {
    remove_input_guard(plugin_state().input_guard);
}

// What one call of init has set up: a failure undoes exactly that, never an earlier activation.
struct StartProgress {
    bool host_set = false;
    bool tick_registered = false;
};

// Runs one step of start-up's undo or of shutdown; whatever it raises stays here, so the steps
// after it still run.
template <typename Step>
void run_step(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

std::int32_t start(const HostApi* api, PluginInfo* info, StartProgress& progress) {
    if (api == nullptr) return 1;
    if (api->struct_size < kMinHostApiSize || api->api_version != kHostApiVersion ||
        api->api_revision == 0)
        return 2;
    if (!has_script_tick(*api)) return 3;
    PluginState& state = plugin_state();
    if (state.host != nullptr) return 4;
    if (info == nullptr) return 1;
    fill_plugin_info(*info);

    resolve_directories(state, *api);
    load_chord_file(state, *api);
    state.host = api;
    progress.host_set = true;
    start_subsystems();

    const std::int32_t registered =
        api->register_tick == nullptr
            ? 3
            : api->register_tick(api->user_data, &on_script_tick, 0, &state.tick_handle);
    if (registered != 0) {
        uninstall_input_hooks();
        state.host = nullptr;
        return registered;
    }
    progress.tick_registered = true;
    log_message(kLogInfo, kLoadedLine);
    publish_ui_state(true);
    return 0;
}

// An error escaped start-up: the tick this call registered would otherwise keep running plugin
// code (and after an unload, freed code) with no shutdown able to reach it.
void undo_start(const HostApi& api, const StartProgress& progress) {
    PluginState& state = plugin_state();
    if (progress.tick_registered && api.unregister_tick != nullptr)
        run_step([&] { api.unregister_tick(api.user_data, state.tick_handle); });
    if (!progress.host_set) return;
    run_step(uninstall_input_hooks);
    state.host = nullptr;
}

void reset_tracking(PluginState& state) {
    state.tracked_capture = VehicleCapture{};
    state.tracked_binding = StanceBinding{};
    state.loftra = LoftraState{};
    state.parked_vehicles.clear();
    state.tracked_key.reset();
    state.settings = StanceSettings{};
    state.last_pushed_settings = StanceSettings{};
    state.geometry_applied = false;
    state.bump_generation();
    state.profile_read = false;
    state.last_player_ref = EntityRef{};
    state.ui_poll_accumulator = 0.0;
    state.heavy_accumulator = 0.0;
}

}  // namespace
}  // namespace rakoda

extern "C" std::int32_t vorn_plugin_init(const rakoda::HostApi* api, rakoda::PluginInfo* info) {
    rakoda::StartProgress progress;
    try {
        return rakoda::start(api, info, progress);
    } catch (...) {
        // Only a call that got past the null check can have set anything up.
        if (api != nullptr) rakoda::undo_start(*api, progress);
        return 8;
    }
}

extern "C" void vorn_plugin_shutdown(const rakoda::HostApi* api) {
    using namespace rakoda;
    PluginState& state = plugin_state();
    if (api == nullptr || api != state.host) return;
    // Each step runs whatever the one before it raised: a host callback that throws must not
    // leave the state unreset or the block shown active.
    run_step(log_status_line);
    if (api->unregister_tick != nullptr)
        run_step([&] { api->unregister_tick(api->user_data, state.tick_handle); });
    run_step(uninstall_input_hooks);
    run_step(reset_dimension_counters);
    run_step([&] { reset_tracking(state); });
    state.preset_bindings = PresetBindings{};
    state.pad_chords = PadChords{};
    state.pad_chords_unreadable = false;
    state.pad_reading = PadReading{};
    state.previous_key_state.fill(0);
    state.previous_key_state_complete = true;
    state.capture_slot = -1;
    run_step([&] { state.loftra_directory.reset(); });
    run_step([&] { state.profile_directory.reset(); });
    run_step([] { publish_ui_state(false); });
    state.host = nullptr;
    run_step([&] {
        std::lock_guard lock(state.action_mutex);
        state.stance_actions.clear();
        state.loftra_actions.clear();
    });
}
