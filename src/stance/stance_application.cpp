/*
 * Writes a vehicle's stance through its binding and, when that fails, recovers the binding and
 * tries once more. Both attempts use one helper, which derives the optional targets from the
 * Loftra state.
 */
#include "stance/stance_application.h"

#include <optional>

#include "geometry/stance_writer.h"
#include "loftra/loftra_commands.h"

namespace rakoda {
namespace {

bool apply(StanceBinding& binding, const StanceSettings& settings, const LoftraState& loftra,
           const VehicleCapture* current, std::string& reason) {
    const LoftraSettings& s = loftra.settings;
    std::optional<StanceWorkingValues> target;
    std::optional<LoftraHeights> heights;
    // Without a loaded state that holds a reference, both optionals stay empty and the writer gets
    // only the plain settings.
    if (loftra.loaded && s.holds_reference()) {
        target = current_working_values(loftra, settings);
        heights = LoftraHeights{s.native_front_mm, s.native_rear_mm};
    }
    return write_stance_geometry(binding, settings, target, heights, false, reason, current);
}

}  // namespace

ApplyResult apply_with_recovery(StanceBinding& binding, const VehicleCapture& capture,
                                const StanceSettings& settings, const LoftraState& loftra,
                                std::string& reason, bool capture_current) {
    ApplyResult result;
    result.applied = apply(binding, settings, loftra, capture_current ? &capture : nullptr, reason);
    if (result.applied) return result;
    // The first application may have written, and the recovery calls the game's routines.
    if (!recover_binding(binding, capture, reason)) return result;
    result.applied = apply(binding, settings, loftra, nullptr, reason);
    // Stays false when the binding was recovered but the second write failed, so a caller reports
    // a recovery only together with applied geometry.
    result.recovered = result.applied;
    return result;
}

}  // namespace rakoda
