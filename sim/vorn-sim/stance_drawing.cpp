#include "stance_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace vornsim {
namespace {

// Scale and layout of the picture, in pixels. The views grow with the car's width.
constexpr double kScale = 160.0;  // per metre
constexpr double kWidth = 900.0;
constexpr double kCentreX = 450.0;  // the car's centre line in both views
constexpr double kGroundY = 330.0;  // front view
constexpr double kTopTitleY = 420.0;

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
                 int size = 12) {
    return fmt("<text x=\"%.1f\" y=\"%.1f\" font-size=\"%.0f\" ", x, y, size) + "text-anchor=\"" +
           anchor + "\">" + content + "</text>\n";
}

std::string rect(double x, double y, double w, double h, double rx, const char* style) {
    return fmt("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"%.0f\" ", x, y, w,
               h, rx) +
           style + "/>\n";
}

std::string line(double x1, double y1, double x2, double y2, const char* style) {
    return fmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" ", x1, y1, x2, y2) + style +
           "/>\n";
}

// What a user calls camber: negative when the top of the wheel leans in towards the car.
// Rotation of the drawn wheel, counter-clockwise in the front view, is the game's roll negated.
double tilt_ccw(const WheelReport& w) {
    return -w.roll_deg;
}
double camber_deg(const WheelReport& w) {
    const double camber = w.x_m < 0 ? tilt_ccw(w) : -tilt_ccw(w);
    return std::round(camber * 10.0) / 10.0 + 0.0;  // no "-0.0"
}

// The body from the front, its floor at `floor`: the front's solid, the rear's outline.
std::string body_front(double floor, bool solid) {
    const char* style = solid ? "fill=\"#cfe0f0\" stroke=\"#4a6a8a\""
                              : "fill=\"none\" stroke=\"#9ab\" stroke-dasharray=\"6 4\"";
    return rect(kCentreX - kBodyHalfWidth * kScale, floor - kBodyShoulder * kScale,
                2 * kBodyHalfWidth * kScale, kBodyShoulder * kScale, 14, style) +
           rect(kCentreX - kCabinHalfWidth * kScale, floor - kBodyHeight * kScale,
                2 * kCabinHalfWidth * kScale, (kBodyHeight - kBodyShoulder) * kScale, 24, style);
}

std::string wheel_front(const WheelReport& g, const WheelSizeReport& s, bool rear) {
    const double cx = kCentreX + g.x_m * kScale;
    const double cy = kGroundY - s.radius_m * kScale;
    const double w = s.width_m * kScale, h = 2.0 * s.radius_m * kScale;
    const double rim = 2.0 * s.rim_radius_m * kScale;
    // The drawing's y runs down, so a counter-clockwise tilt is a negative SVG rotation.
    std::string out = fmt("<g transform=\"rotate(%.3f %.1f %.1f)\">\n", -tilt_ccw(g), cx, cy);
    if (rear) {
        out += rect(cx - w / 2, cy - h / 2, w, h, 6,
                    "fill=\"none\" stroke=\"#888\" stroke-dasharray=\"5 4\"");
    } else {
        out += rect(cx - w / 2, cy - h / 2, w, h, 6, "fill=\"#2b2b2b\"");
        out += rect(cx - w / 2 + 3, cy - rim / 2, w - 6, rim, 0, "fill=\"#b9bec4\"");
        out +=
            line(cx, cy - h / 2 - 14, cx, cy + h / 2 + 4, "stroke=\"#d33\" stroke-width=\"1.5\"");
    }
    return out + "</g>\n";
}

std::string size_label(const WheelSizeReport& s) {
    return fmt("&#216; %.0f &#215; %.0f mm", 2000.0 * s.radius_m, 1000.0 * s.width_m);
}

std::string camber_label(const WheelReport& g) {
    return fmt("camber %+.1f&#176;, x %+.3f m", camber_deg(g), g.x_m);
}

}  // namespace

std::string draw_stance_svg(const std::string& title, const VehicleReport& geometry,
                            const WheelSizesReport& sizes) {
    const bool four = geometry.wheels.size() == 4 && sizes.wheels.size() == 4;
    // How far the car reaches out from its centre line, metres.
    double reach = kBodyHalfWidth;
    for (std::size_t i = 0; four && i < 4; ++i)
        reach = std::max(reach, std::fabs(geometry.wheels[i].x_m) + sizes.wheels[i].width_m / 2.0);
    const double top_centre_y = kTopTitleY + 50 + (reach + 0.15) * kScale;
    const double height = top_centre_y + (reach + 0.15) * kScale + 60;

    std::string svg =
        fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
            "viewBox=\"0 0 %.0f %.0f\" font-family=\"DejaVu Sans, sans-serif\">\n",
            kWidth, height, kWidth, height);
    svg += rect(0, 0, kWidth, height, 0, "fill=\"#fbfbf8\"");
    svg += text(kWidth / 2, 28, title, "middle", 18);
    if (!four) return svg + text(kWidth / 2, 80, "not a four-wheel vehicle") + "</svg>\n";

    // Across the car as its driver faces, so the car's left (negative x) is on the left: the
    // front wheels solid, the rear ones and the body at the rear axle's ride height dashed.
    svg += text(40, 62, "Across the car, as the driver faces: front axle solid, rear axle dashed",
                "start", 15);
    svg += text(40, 100, "car's left", "start", 13);
    svg += text(kWidth - 40, 100, "car's right", "end", 13);
    svg += line(30, kGroundY, kWidth - 30, kGroundY, "stroke=\"#6b5b45\" stroke-width=\"2\"");
    // The rear first, so that the front is drawn over it.
    for (std::size_t axle : {std::size_t{1}, std::size_t{0}}) {
        const double clearance =
            kBodyClearance + 0.5 * (geometry.wheels[2 * axle].height_offset_m +
                                    geometry.wheels[2 * axle + 1].height_offset_m);
        const double floor = kGroundY - clearance * kScale;
        svg += body_front(floor, axle == 0);
        // Each axle's ride height as a dimension line beyond the wheels: front left, rear right.
        const double side = axle == 0 ? -1.0 : 1.0;
        const double x = kCentreX + side * (reach * kScale + 30);
        svg += line(x, kGroundY, x, floor, "stroke=\"#c60\" stroke-width=\"2\"");
        svg += line(x - 8, floor, x + 8, floor, "stroke=\"#c60\"");
        svg += text(x + side * 10, (kGroundY + floor) / 2 + 4,
                    fmt(axle == 0 ? "front (solid) ride height %.0f mm"
                                  : "rear (dashed) ride height %.0f mm",
                        1000.0 * clearance),
                    axle == 0 ? "end" : "start");
    }
    for (std::size_t i : {2u, 3u}) svg += wheel_front(geometry.wheels[i], sizes.wheels[i], true);
    for (std::size_t i : {0u, 1u}) {
        svg += wheel_front(geometry.wheels[i], sizes.wheels[i], false);
        const double x = kCentreX + geometry.wheels[i].x_m * kScale;
        svg += text(x, kGroundY + 20, size_label(sizes.wheels[i]));
        svg += text(x, kGroundY + 35, camber_label(geometry.wheels[i]));
    }
    svg +=
        text(kCentreX, kGroundY + 58,
             fmt("front track %.0f mm", 1000.0 * (geometry.wheels[1].x_m - geometry.wheels[0].x_m)),
             "middle", 13);

    // From above: the car's nose to the right, each wheel labelled beyond its outer side.
    svg += text(40, kTopTitleY, "From above (front to the right)", "start", 15);
    // The car's left (negative x) is the upper side.
    svg += text(20, top_centre_y - kBodyHalfWidth * kScale / 2, "car's left", "start", 13);
    svg += text(20, top_centre_y + kBodyHalfWidth * kScale / 2, "car's right", "start", 13);
    svg += rect(kCentreX + kBodyRearZ * kScale, top_centre_y - kBodyHalfWidth * kScale,
                (kBodyFrontZ - kBodyRearZ) * kScale, 2 * kBodyHalfWidth * kScale, 30,
                "fill=\"#cfe0f0\" stroke=\"#4a6a8a\"");
    for (std::size_t i = 0; i < 4; ++i) {
        const WheelReport& g = geometry.wheels[i];
        const WheelSizeReport& s = sizes.wheels[i];
        const double cx = kCentreX + kAxleZ[i < 2 ? 0 : 1] * kScale;
        const double cy = top_centre_y + g.x_m * kScale;
        const double length = 2.0 * s.radius_m * kScale, w = s.width_m * kScale;
        svg += rect(cx - length / 2, cy - w / 2, length, w, 5, "fill=\"#2b2b2b\"");
        const double out = g.x_m < 0 ? -1.0 : 1.0;
        const double edge = cy + out * (w / 2 + 6);
        svg += text(cx, edge + (out < 0 ? -20 : 12), size_label(s) + ", " + camber_label(g));
        svg +=
            text(cx, edge + (out < 0 ? -6 : 26),
                 s.cylinder_owned ? "collision: the car's own" : "collision: shared with the model",
                 "middle", 11);
    }
    // A one-metre scale bar.
    svg += line(40, height - 24, 40 + kScale, height - 24, "stroke=\"#333\" stroke-width=\"3\"");
    svg += text(40 + kScale / 2, height - 32, "1 m");
    return svg + "</svg>\n";
}

}  // namespace vornsim
