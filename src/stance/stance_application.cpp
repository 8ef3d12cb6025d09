/*
 * Applies one vehicle's stance and, when that fails, rebinds the wheels once and tries again, for
 * at most two attempts.
 */
#include "stance/stance_application.h"

#include "geometry/stance_writer.h"
#include "loftra/loftra_commands.h"

namespace rakoda {
namespace {

// The target path needs both loaded Loftra data and a held height reference. With either missing,
// the plain settings are applied and no intermediate motion position is used.
bool apply(StanceBinding& binding, const StanceSettings& settings, const LoftraState& loftra,
           std::string& reason) {
    const LoftraSettings& s = loftra.settings;
    if (!loftra.loaded || !s.holds_reference()) return apply_stance(binding, settings, reason);
    return apply_stance_with_target(binding, settings, current_working_values(loftra, settings),
                                    LoftraHeights{s.native_front_mm, s.native_rear_mm}, true,
                                    reason);
}

}  // namespace

ApplyResult apply_with_recovery(StanceBinding& binding, const VehicleCapture& capture,
                                const StanceSettings& settings, const LoftraState& loftra,
                                std::string& reason) {
    ApplyResult result;
    result.applied = apply(binding, settings, loftra, reason);
    // A first success returns with recovered still false, which tells the caller that the binding
    // was not rebuilt.
    if (result.applied) return result;
    if (!recover_binding(binding, capture, reason)) return result;
    result.applied = apply(binding, settings, loftra, reason);
    result.recovered = result.applied;
    return result;
}

}  // namespace rakoda
