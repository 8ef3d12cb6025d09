#include "stance/stance_application.h"

#include "geometry/stance_writer.h"

namespace rakoda {

ApplyResult apply_with_recovery(StanceBinding& binding, const VehicleCapture& capture,
                                const StanceSettings& settings, std::string& reason) {
    ApplyResult result;
    result.applied = apply_stance(binding, settings, reason);
    if (result.applied) return result;
    if (!recover_binding(binding, capture, reason)) return result;
    result.applied = apply_stance(binding, settings, reason);
    result.recovered = result.applied;
    return result;
}

}  // namespace rakoda
