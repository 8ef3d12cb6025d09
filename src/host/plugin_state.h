#pragma once
// Everything the plugin keeps between calls, in one object with static storage.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/wheel_binding.h"
#include "host/actions.h"
#include "host/host_api.h"
#include "host/natives.h"
#include "input/input_guard.h"
#include "input/pad_chords.h"
#include "input/pad_reading.h"
#include "input/preset_bindings.h"
#include "loftra/loftra_settings.h"
#include "stance/parked_vehicle.h"
#include "stance/stance_settings.h"
#include "ui/ui_bridge_state.h"

namespace rakoda {

inline constexpr std::string_view kReadyStatus = "Ready. F6 opens Rakoda.";

struct PluginState {
    const HostApi* host = nullptr;
    std::uint64_t tick_handle = 0;
    std::filesystem::path plugin_directory;
    std::optional<std::filesystem::path> profile_directory;
    std::optional<std::filesystem::path> loftra_directory;
    PresetBindings preset_bindings{};
    std::array<std::uint8_t, 256> previous_key_state{};  // 1: the key was down at the last poll
    // The last poll read every key (a capture's), or the state was cleared; otherwise it read
    // only the bound keys and the modifiers, and the others are 0.
    bool previous_key_state_complete = true;
    PadChords pad_chords{};
    // The chord file read at start-up was damaged, and no chord has been bound since.
    bool pad_chords_unreadable = false;
    PadReading pad_reading;
    std::int32_t capture_slot = -1;  // preset slot whose key is being captured; -1 for none
    UiBridgeState ui_bridge;
    InputGuard input_guard;

    std::string status_text{kReadyStatus};
    double ui_poll_accumulator = 0.0;
    bool ui_error_logged = false;

    std::mutex action_mutex;
    std::atomic<std::uint64_t> selection_generation{0};
    // A vector, not a deque: an empty vector allocates nothing, and the light tick moves it out.
    std::vector<StanceAction> stance_actions;  // guarded by action_mutex
    std::deque<LoftraAction> loftra_actions;   // tick thread only

    std::optional<VehicleKey> tracked_key;
    VehicleCapture tracked_capture;
    StanceBinding tracked_binding;
    LoftraState loftra;  // the tracked vehicle's
    std::vector<ParkedVehicle> parked_vehicles;
    bool geometry_applied = false;
    StanceSettings settings;
    StanceSettings last_pushed_settings;
    bool profile_read = false;
    // What the vehicle's profile on disk holds (the stock stance when it has none), as last read
    // or written: the menu marks settings that differ as unsaved.
    StanceSettings saved_settings;
    // While the profile waits, the presets on disk, so that the menu shows them as stored;
    // read once per wait.
    std::array<LoftraPreset, kLoftraSlots> waiting_presets{};
    bool waiting_presets_read = false;
    // The player sits in a four-wheel car whose plate forms no key: no profile is possible.
    bool keyless_car = false;
    // The last line that named the tracked car's unreadable profile; cleared by a good read.
    std::string reported_profile_problem;
    EntityRef last_player_ref;
    double heavy_accumulator = 0.0;
    std::uint64_t capture_counter = 0;

    std::uint64_t generation() const {
        return selection_generation.load(std::memory_order_relaxed);
    }
    void bump_generation() { selection_generation.fetch_add(1, std::memory_order_relaxed); }
};

// Constructed when the library loads, destroyed when it unloads.
PluginState& plugin_state();

// The only way to write to the host log; does nothing while no host is accepted.
void log_message(std::int32_t level, std::string_view text);

}  // namespace rakoda
