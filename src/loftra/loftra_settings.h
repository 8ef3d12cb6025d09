#pragma once
// A vehicle's air-suspension data: three height presets, the rules for moving between them and
// its native height reference, plus the runtime record that travels with the vehicle.

#include <array>
#include <cstdint>

#include "loftra/loftra_motion.h"
#include "stance/stance_settings.h"

namespace rakoda {

inline constexpr std::size_t kLoftraSlots = 3;

struct LoftraPreset {
    bool stored = false;
    StanceWorkingValues values;  // whole numbers: they come from a profile or rounded settings
};

// Slots are indices 0 to 2 here; users, commands and files count them from 1.
struct LoftraSettings {
    std::array<LoftraPreset, kLoftraSlots> presets{};
    bool automatic = false;
    bool reference_set = false;
    std::int32_t native_front_mm = 0;
    std::int32_t native_rear_mm = 0;
    std::int32_t moving = 1;
    std::int32_t stopped = 0;
    std::int32_t parked = -1;  // -1: no Parked preset
    std::int32_t duration_ms = 2000;
    std::int32_t order = 0;  // 0 both axles together, 1 front first, 2 rear first

    bool any_stored() const { return presets[0].stored || presets[1].stored || presets[2].stored; }
    bool slot_stored(std::int32_t index) const {
        return index >= 0 && index < static_cast<std::int32_t>(kLoftraSlots) &&
               presets[static_cast<std::size_t>(index)].stored;
    }
    // The vehicle is held relative to its native height reference.
    bool holds_reference() const { return reference_set && any_stored(); }
};

struct LoftraState {
    LoftraSettings settings;
    LoftraMotion motion;
    AutoModeState auto_mode;
    bool loaded = false;
    std::int32_t target_slot = -1;  // preset last applied; -1 after a manual change
    double last_speed = 0.0;        // last valid speed reading, metres per second
};

// Raises std::invalid_argument: ranges, then the preset bounds, then the native reference.
void validate_loftra_settings(const LoftraSettings& s);

}  // namespace rakoda
