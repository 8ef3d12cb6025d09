#include "loftra/loftra_motion.h"

#include <algorithm>
#include <cmath>

namespace rakoda {
namespace {

constexpr double kChangeThreshold = 1e-8;
constexpr double kStepCap = 0.1;
constexpr double kMovingSpeed = 0.5555555555555556;  // 2 km/h
constexpr double kStillSpeed = 0.1388888888888889;   // 0.5 km/h
constexpr double kStopDwell = 2.0;

// An axle owns three neighbouring values: `first` is 0 for the front and 3 for the rear.
bool axle_changes(const StanceWorkingValues& s, const StanceWorkingValues& t, std::size_t first) {
    for (std::size_t k = first; k < first + 3; ++k)
        if (std::fabs(s[k] - t[k]) > kChangeThreshold) return true;
    return false;
}

// Zero speed and zero acceleration at both ends. Rounding can carry the polynomial just past 1
// near the end (1.0000000000000002 at 60 frames a second over 2 s), which would ask a value
// beyond the target, and so beyond a bound the target sits on.
double ease(double u) {
    return std::clamp(u * u * u * (u * (6.0 * u - 15.0) + 10.0), 0.0, 1.0);
}

// Between `from` and `to` whatever the rounding of the product.
double between(double from, double to, double fraction) {
    const double v = from + fraction * (to - from);
    return std::clamp(v, std::min(from, to), std::max(from, to));
}

}  // namespace

void start_motion(LoftraMotion& m, const StanceWorkingValues& start,
                  const StanceWorkingValues& target, std::int32_t duration_ms, std::int32_t order) {
    m.start = start;
    m.current = start;
    m.target = target;
    m.elapsed = 0.0;
    // The lower limit also keeps the divisions by duration away from zero.
    m.duration = std::clamp(duration_ms, 250, 10000) / 1000.0;
    m.order = order;
    m.front_changes = axle_changes(start, target, 0);
    m.rear_changes = axle_changes(start, target, 3);
    m.running = m.front_changes || m.rear_changes;
    if (!m.running) m.current = target;
}

bool step_motion(LoftraMotion& m, double dt) {
    if (!m.running || !std::isfinite(dt) || !(dt > 0.0)) return false;
    m.elapsed = std::min(m.elapsed + std::min(dt, kStepCap), m.duration);
    const double p = m.elapsed / m.duration;
    // With an order and both axles changing, each axle takes one half of the duration.
    const bool staged = m.front_changes && m.rear_changes && m.order != 0;
    const double first = std::clamp(2.0 * p, 0.0, 1.0);
    const double second = std::clamp(2.0 * p - 1.0, 0.0, 1.0);
    for (std::size_t k = 0; k < 6; ++k) {
        const bool front = k < 3;
        double u = p;
        if (staged) u = (front == (m.order == 1)) ? first : second;
        m.current[k] = between(m.start[k], m.target[k], ease(u));
    }
    if (m.elapsed >= m.duration) {
        m.running = false;
        m.current = m.target;
    }
    return true;
}

double motion_progress(const LoftraMotion& m) {
    if (!m.running) return 1.0;
    return std::clamp(m.elapsed / m.duration, 0.0, 1.0);
}

void reset_motion(LoftraMotion& m, const StanceWorkingValues& values) {
    m.start = values;
    m.target = values;
    m.current = values;
    m.elapsed = 0.0;
    m.running = false;
}

std::optional<std::int32_t> update_auto_mode(AutoModeState& a, double speed, double dt,
                                             bool in_use) {
    if (!std::isfinite(dt) || dt < 0.0) return std::nullopt;
    if (in_use && (!std::isfinite(speed) || speed < 0.0)) return std::nullopt;
    std::int32_t candidate = auto_mode::kUnknown;
    if (!in_use) {
        candidate = auto_mode::kParked;
        a.dwell = 0.0;
    } else if (a.mode == auto_mode::kParked) {
        // Leaving the parked state needs no dwell.
        a.dwell = 0.0;
        candidate = speed > kMovingSpeed ? auto_mode::kMoving : auto_mode::kStopped;
    } else if (speed > kMovingSpeed) {
        candidate = auto_mode::kMoving;
        a.dwell = 0.0;
    } else if (speed < kStillSpeed) {
        // Stopping counts only after 2 s below 0.5 km/h, each tick adding 0.1 s at most.
        a.dwell += std::min(dt, kStepCap);
        if (a.dwell < kStopDwell) return std::nullopt;
        candidate = auto_mode::kStopped;
    } else {
        // Between 0.5 and 2 km/h the mode stays as it is, but the dwell starts again.
        a.dwell = 0.0;
        return std::nullopt;
    }
    if (candidate == a.mode) return std::nullopt;
    const std::int32_t old = a.mode;
    a.mode = candidate;
    // A real change of mode releases a hold. The first decision after unknown does not: the mode
    // is recorded, but a held state returns nothing.
    if (old != auto_mode::kUnknown) a.hold = false;
    if (a.hold) return std::nullopt;
    return candidate;
}

}  // namespace rakoda
