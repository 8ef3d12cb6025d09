#include "stance_drawing.h"

#include <cstdio>
#include <string>

namespace vornsim {
namespace {

// Scale and layout of the picture, in pixels.
constexpr double kScale = 160.0;  // per metre
constexpr double kWidth = 900.0;
constexpr double kHeight = 820.0;
constexpr double kFrontCentreX = 450.0;
constexpr double kGroundY = 330.0;  // front view
constexpr double kTopCentreX = 450.0;
constexpr double kTopCentreY = 600.0;  // top view: the car's length runs left to right

// The simulated car's body, which the game keeps apart from the wheels.
constexpr double kAxleZ[2] = {1.30, -1.30};  // front, rear; metres ahead of the centre
constexpr double kBodyHalfWidth = 0.88;
constexpr double kBodyFrontZ = 2.15;
constexpr double kBodyRearZ = -2.10;
constexpr double kBodyClearance = 0.17;  // metres above the ground at height offset 0
constexpr double kBodyHeight = 1.20;     // roof above the body's floor
constexpr double kBodyShoulder = 0.62;   // where the cabin starts
constexpr double kCabinHalfWidth = 0.66;

std::string fmt(const char* format, double a = 0, double b = 0, double c = 0, double d = 0,
                double e = 0, double f = 0) {
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, a, b, c, d, e, f);
    return buffer;
}

std::string text(double x, double y, const std::string& content, const char* anchor = "middle",
                 int size = 13) {
    return fmt("<text x=\"%.1f\" y=\"%.1f\" font-size=\"%.0f\" ", x, y, size) + "text-anchor=\"" +
           anchor + "\">" + content + "</text>\n";
}

// What a user calls camber: negative when the top of the wheel leans in towards the car.
// Rotation of the drawn wheel, counter-clockwise in the front view, is the game's roll negated.
double tilt_ccw(const WheelReport& w) {
    return -w.roll_deg;
}
double camber_deg(const WheelReport& w) {
    return w.x_m < 0 ? tilt_ccw(w) : -tilt_ccw(w);
}

// The body from the front, its floor at `floor`: the front's solid, the rear's outline.
std::string body_front(double floor, bool solid) {
    const char* style = solid ? "fill=\"#cfe0f0\" stroke=\"#4a6a8a\""
                              : "fill=\"none\" stroke=\"#9ab\" stroke-dasharray=\"6 4\"";
    std::string out = fmt("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"14\" ",
                          kFrontCentreX - kBodyHalfWidth * kScale, floor - kBodyShoulder * kScale,
                          2 * kBodyHalfWidth * kScale, kBodyShoulder * kScale) +
                      style + "/>\n";
    return out +
           fmt("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"24\" ",
               kFrontCentreX - kCabinHalfWidth * kScale, floor - kBodyHeight * kScale,
               2 * kCabinHalfWidth * kScale, (kBodyHeight - kBodyShoulder) * kScale) +
           style + "/>\n";
}

std::string wheel_front(const WheelReport& g, const WheelSizeReport& s, bool rear) {
    const double cx = kFrontCentreX + g.x_m * kScale;
    const double cy = kGroundY - s.radius_m * kScale;
    const double w = s.width_m * kScale, h = 2.0 * s.radius_m * kScale;
    const double rim = 2.0 * s.rim_radius_m * kScale;
    // The drawing's y runs down, so a counter-clockwise tilt is a negative SVG rotation.
    std::string out = fmt("<g transform=\"rotate(%.3f %.1f %.1f)\">\n", -tilt_ccw(g), cx, cy);
    if (rear) {
        out +=
            fmt("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"6\" "
                "fill=\"none\" stroke=\"#888\" stroke-dasharray=\"5 4\"/>\n",
                cx - w / 2, cy - h / 2, w, h);
    } else {
        out +=
            fmt("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"6\" "
                "fill=\"#2b2b2b\"/>\n",
                cx - w / 2, cy - h / 2, w, h);
        out +=
            fmt("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#b9bec4\"/>\n",
                cx - w / 2 + 3, cy - rim / 2, w - 6, rim);
        out +=
            fmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#d33\" "
                "stroke-width=\"1.5\"/>\n",
                cx, cy - h / 2 - 14, cx, cy + h / 2 + 4);
    }
    return out + "</g>\n";
}

std::string wheel_top(const WheelReport& g, const WheelSizeReport& s, std::size_t i) {
    const double cx = kTopCentreX + kAxleZ[i < 2 ? 0 : 1] * kScale;
    const double cy = kTopCentreY + g.x_m * kScale;
    const double length = 2.0 * s.radius_m * kScale, w = s.width_m * kScale;
    return fmt(
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"5\" "
        "fill=\"#2b2b2b\"/>\n",
        cx - length / 2, cy - w / 2, length, w);
}

std::string wheel_label(const WheelReport& g, const WheelSizeReport& s) {
    return fmt("&#216; %.0f mm, %.0f mm wide, camber %+.1f&#176;", 2000.0 * s.radius_m,
               1000.0 * s.width_m, camber_deg(g));
}

}  // namespace

std::string draw_stance_svg(const std::string& title, const VehicleReport& geometry,
                            const WheelSizesReport& sizes) {
    std::string svg =
        fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
            "viewBox=\"0 0 %.0f %.0f\" font-family=\"DejaVu Sans, sans-serif\">\n",
            kWidth, kHeight, kWidth, kHeight);
    svg += fmt("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#fbfbf8\"/>\n", kWidth, kHeight);
    svg += text(kWidth / 2, 28, title, "middle", 18);
    if (geometry.wheels.size() != 4 || sizes.wheels.size() != 4)
        return svg + text(kWidth / 2, 80, "not a four-wheel vehicle") + "</svg>\n";

    // Front view: the front wheels solid, the rear ones dashed behind them, the body's floor
    // at each axle's ride height.
    svg += text(40, 62, "From the front", "start", 15);
    svg +=
        fmt("<line x1=\"40\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" stroke=\"#6b5b45\" "
            "stroke-width=\"2\"/>\n",
            kGroundY, kWidth - 40, kGroundY);
    for (int axle = 1; axle >= 0; --axle) {
        const double offset = 0.5 * (geometry.wheels[2 * axle].height_offset_m +
                                     geometry.wheels[2 * axle + 1].height_offset_m);
        const double clearance = kBodyClearance + offset;
        svg += body_front(kGroundY - clearance * kScale, axle == 0);
        // The ride height as a dimension line: the front's on the left, the rear's on the right.
        const double side = axle == 0 ? -1.0 : 1.0;
        const double x = kFrontCentreX + side * (kBodyHalfWidth * kScale + 70);
        svg +=
            fmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#c60\" "
                "stroke-width=\"2\"/>\n",
                x, kGroundY, x, kGroundY - clearance * kScale);
        svg += fmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#c60\"/>\n",
                   x - 8, kGroundY - clearance * kScale, x + 8, kGroundY - clearance * kScale);
        svg += text(x + side * 12, kGroundY - clearance * kScale * 0.5 + 4,
                    fmt(axle == 0 ? "front ride height %.0f mm" : "rear ride height %.0f mm",
                        1000.0 * clearance),
                    axle == 0 ? "end" : "start", 12);
    }
    for (std::size_t i : {2u, 3u}) svg += wheel_front(geometry.wheels[i], sizes.wheels[i], true);
    for (std::size_t i : {0u, 1u}) svg += wheel_front(geometry.wheels[i], sizes.wheels[i], false);
    for (std::size_t i : {0u, 1u}) {
        const double x = kFrontCentreX + geometry.wheels[i].x_m * kScale;
        svg +=
            text(x, kGroundY + 22, wheel_label(geometry.wheels[i], sizes.wheels[i]), "middle", 12);
        svg += text(x, kGroundY + 38, fmt("x %+.3f m", geometry.wheels[i].x_m), "middle", 12);
    }
    const double track = geometry.wheels[1].x_m - geometry.wheels[0].x_m;
    svg += text(kFrontCentreX, kGroundY + 58,
                fmt("front track %.0f mm; rear wheels and body dashed behind", 1000.0 * track));

    // From above: the car's nose to the right.
    svg += text(40, 410, "From above (front to the right)", "start", 15);
    svg +=
        fmt("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"30\" "
            "fill=\"#cfe0f0\" stroke=\"#4a6a8a\"/>\n",
            kTopCentreX + kBodyRearZ * kScale, kTopCentreY - kBodyHalfWidth * kScale,
            (kBodyFrontZ - kBodyRearZ) * kScale, 2 * kBodyHalfWidth * kScale);
    for (std::size_t i = 0; i < 4; ++i) svg += wheel_top(geometry.wheels[i], sizes.wheels[i], i);
    for (std::size_t i = 0; i < 4; ++i) {
        const double cx = kTopCentreX + kAxleZ[i < 2 ? 0 : 1] * kScale;
        const double cy = kTopCentreY + geometry.wheels[i].x_m * kScale;
        const double beyond =
            (geometry.wheels[i].x_m < 0 ? -1.0 : 1.0) * (sizes.wheels[i].width_m * kScale / 2 + 14);
        svg += text(cx, cy + beyond + 4, wheel_label(geometry.wheels[i], sizes.wheels[i]), "middle",
                    12);
        svg += text(cx, cy + beyond + (beyond < 0 ? -12 : 18),
                    sizes.wheels[i].cylinder_owned ? "collision: the car's own"
                                                   : "collision: shared with the model",
                    "middle", 11);
    }
    // A one-metre scale bar.
    svg +=
        fmt("<line x1=\"40\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"#333\" "
            "stroke-width=\"3\"/>\n",
            kHeight - 24, 40 + kScale, kHeight - 24);
    svg += text(40 + kScale / 2, kHeight - 32, "1 m");
    return svg + "</svg>\n";
}

}  // namespace vornsim
