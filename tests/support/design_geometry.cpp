/*
 * Works out a wheel's expected place from the design and the target values, then compares a
 * reported wheel with it. Distances are in metres and angles in degrees, turned into radians only
 * for sines and cosines. Left and right wheels share one formula, mirrored by a sign.
 */
#include "support/design_geometry.h"

#include <cmath>
#include <sstream>

namespace rakoda::test {
namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr double kTolerance = 1e-4;
constexpr double kCamberToleranceDeg = 0.01;

}  // namespace

WantedWheel wanted_wheel(const vornsim::VehicleDesign& d, const StanceWorkingValues& target,
                         std::size_t k, const std::optional<AirReference>& air, double turned_deg) {
    const bool front = k < 2;
    // Negative x is the left, so k = 3 is a rear wheel with side +1.
    const double side = k % 2 == 0 ? -1.0 : 1.0;
    WantedWheel w;
    const double half_track = front ? d.front_half_track_m : d.rear_half_track_m;
    // The track setting is millimetres for the whole axle: 20 moves each wheel 0.01 m outward.
    w.x = side * (half_track + target[front ? kFrontTrack : kRearTrack] / 2000.0);
    const double height = target[front ? kFrontHeight : kRearHeight];
    // With a native reference of 50 mm, a height of -20 and a game reference of 0.03 m, the terms
    // cancel and the design's offset stays; with 0.05 m it is 0.02 m less.
    w.height_offset =
        air ? d.height_offset_m + (air->native_mm + height) / 1000.0 - air->game_reference_m
            : d.height_offset_m + height / 1000.0;
    // A design camber of -1 and a target of -15 tenths give 2.5 on the left and -2.5 on the right.
    // The earlier turn is already signed, so it is not mirrored.
    w.camber_deg =
        side * (d.camber_deg + target[front ? kFrontCamber : kRearCamber] / 10.0) + turned_deg;
    // Camber turns each row's x and z into each other; the built-in toe then turns the first two
    // rows into each other. Turns about one axis add up, so the camber angles simply add.
    const double c = std::cos(w.camber_deg * kDegree), s = std::sin(w.camber_deg * kDegree);
    const double cambered[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    const double toe = side * d.toe_deg * kDegree;
    const double ct = std::cos(toe), st = std::sin(toe);
    // The basis is three rows of four; the fourth entry of each is no part of the turn and is
    // filled in afterwards.
    for (int col = 0; col < 3; ++col) {
        w.basis[col] = ct * cambered[0][col] + st * cambered[1][col];
        w.basis[4 + col] = ct * cambered[1][col] - st * cambered[0][col];
        w.basis[8 + col] = cambered[2][col];
    }
    for (int row = 0; row < 3; ++row) w.basis[row * 4 + 3] = d.basis_w;
    return w;
}

WantedWheel wanted_wheel(const vornsim::VehicleDesign& design, const StanceSettings& settings,
                         std::size_t k) {
    StanceWorkingValues target;
    target[kFrontHeight] = settings.front_height_mm;
    target[kFrontCamber] = settings.front_camber_tenths;
    target[kFrontTrack] = settings.front_track_width_mm;
    target[kRearHeight] = settings.rear_height_mm;
    target[kRearCamber] = settings.rear_camber_tenths;
    target[kRearTrack] = settings.rear_track_width_mm;
    return wanted_wheel(design, target, k);
}

std::string wheel_mismatch(const vornsim::WheelReport& got, const WantedWheel& want) {
    bool basis_ok = true;
    for (std::size_t i = 0; i < 12; ++i)
        if (std::fabs(got.basis[i] - want.basis[i]) > kTolerance) basis_ok = false;
    // One value out of tolerance is enough to report them all.
    if (std::fabs(got.x_m - want.x) <= kTolerance &&
        std::fabs(got.height_offset_m - want.height_offset) <= kTolerance &&
        std::fabs(got.roll_deg - want.camber_deg) <= kCamberToleranceDeg && basis_ok)
        return {};
    std::ostringstream out;
    out << "x " << got.x_m << " (want " << want.x << "), height offset " << got.height_offset_m
        << " (want " << want.height_offset << "), camber " << got.roll_deg << " (want "
        << want.camber_deg << "), basis got/want";
    for (std::size_t i = 0; i < 12; ++i) out << " " << got.basis[i] << "/" << want.basis[i];
    return out.str();
}

}  // namespace rakoda::test
