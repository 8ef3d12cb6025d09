/*
 * Turns recorded samples into an SVG picture of three stacked panels that share one time axis.
 * ride_plot_svg reduces each usable sample to front and rear readings with read_axle, then for
 * each panel gathers the values, fits the range and draws. fit_range has to run before the
 * drawing, because Panel::y divides by the range it sets. The drawing helpers append to one
 * stream, and later shapes cover earlier ones, so the frame comes first, then the preset lines,
 * the curves and finally the event lines.
 */
#include "ride_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

namespace vornsim {
namespace {

// Sizes are in SVG units. The margins leave 960 - 80 - 190 = 690 across for the curves, so every
// panel runs from x = 80 to x = 770.
constexpr double kWidth = 960;
constexpr double kLeft = 80;
constexpr double kRight = 190;  // room for the legend and the preset labels
constexpr double kPanelHeight = 200;
constexpr double kPanelGap = 60;
constexpr double kTop = 60;
constexpr const char* kFrontColour = "#1f6fd1";
constexpr const char* kRearColour = "#e0701b";

double camber_of(const WheelReport& w) {
    // The same lean has opposite roll signs on the two sides of the vehicle, so the side with
    // negative x is flipped; without that the two wheels of an axle would cancel out when
    // averaged.
    return w.x_m < 0.0f ? -w.roll_deg : w.roll_deg;  // negative when the top leans inward
}

std::string number(double v, int decimals = 1) {
    if (std::fabs(v) < 1e-9) v = 0.0;  // no "-0" on an axis
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// A tidy step for about five grid lines over `span`.
double grid_step(double span) {
    // The span must be above zero, as log10 has no finite value at 0; fit_range and t_end see to
    // that. A span of 12 gives raw 2.4 and magnitude 1, so the step is 5; a span of 37 gives raw
    // 7.4 and a step of 10.
    const double raw = span / 5.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * magnitude) return m * magnitude;
    // raw / magnitude lies below 10, so the loop normally returns; this covers rounding at the
    // edge.
    return 10.0 * magnitude;
}

// Maps times and values to picture coordinates for one panel. It is filled by position in
// ride_plot_svg, so the order of the fields matters.
struct Panel {
    std::string label;  // with its unit
    double top = 0;
    double low = 0;
    double high = 0;
    double t_end = 1;

    // Time 0 falls on the left edge, 80, and t_end on the right edge, 770; t_end must not be zero.
    double x(double t) const { return kLeft + (kWidth - kLeft - kRight) * t / t_end; }
    // SVG's y grows downward, hence high - v: with top 60 and a range of 0 to 10, the value 10
    // lands at 60, 5 at 160 and 0 at 260.
    double y(double v) const { return top + kPanelHeight * (high - v) / (high - low); }
};

void fit_range(Panel& p, const std::vector<double>& values) {
    // Needs at least one value, since the iterators are dereferenced; ride_plot_svg returns before
    // this when no tick is usable.
    double low = *std::min_element(values.begin(), values.end());
    double high = *std::max_element(values.begin(), values.end());
    // The padding is a tenth of the spread but at least 1, so a flat curve at 0 gets the range -1
    // to 1 and Panel::y never divides by zero.
    const double pad = std::max((high - low) * 0.1, 1.0);
    p.low = low - pad;
    p.high = high + pad;
}

void draw_frame(std::ostringstream& out, const Panel& p) {
    const double right = kWidth - kRight;
    out << "<text x='" << kLeft << "' y='" << p.top - 10 << "' font-size='15'>" << p.label
        << "</text>\n";
    const double step = grid_step(p.high - p.low);
    // Starts at the first multiple of the step inside the range. For -3.7 to 14.2 the step is 5,
    // and the lines fall at 0, 5 and 10; here ceil yields a negative zero, which number() prints
    // as "0".
    for (double v = std::ceil(p.low / step) * step; v <= p.high; v += step) {
        out << "<line x1='" << kLeft << "' x2='" << right << "' y1='" << p.y(v) << "' y2='"
            << p.y(v) << "' stroke='#e2e2e2'/>\n"
            << "<text x='" << kLeft - 8 << "' y='" << p.y(v) + 4
            << "' font-size='12' text-anchor='end'>" << number(v, step < 1 ? 1 : 0) << "</text>\n";
    }
    const double tstep = grid_step(p.t_end);
    // The small tolerance keeps the last line when repeated adding of tstep ends a hair above
    // t_end.
    for (double t = 0; t <= p.t_end + 1e-9; t += tstep) {
        out << "<line x1='" << p.x(t) << "' x2='" << p.x(t) << "' y1='" << p.top << "' y2='"
            << p.top + kPanelHeight << "' stroke='#efefef'/>\n"
            << "<text x='" << p.x(t) << "' y='" << p.top + kPanelHeight + 16
            << "' font-size='12' text-anchor='middle'>" << number(t, tstep < 1 ? 1 : 0)
            << " s</text>\n";
    }
    out << "<rect x='" << kLeft << "' y='" << p.top << "' width='" << right - kLeft << "' height='"
        << kPanelHeight << "' fill='none' stroke='#888'/>\n";
}

// times and values run in parallel: values[i] was read at times[i], so times must be at least as
// long.
void draw_line(std::ostringstream& out, const Panel& p, const std::vector<double>& times,
               const std::vector<double>& values, const char* colour) {
    out << "<polyline fill='none' stroke='" << colour << "' stroke-width='2.5' points='";
    for (std::size_t i = 0; i < values.size(); ++i)
        out << number(p.x(times[i]), 2) << ',' << number(p.y(values[i]), 2) << ' ';
    out << "'/>\n";
}

void draw_legend(std::ostringstream& out) {
    const double x = kWidth - kRight - 230;
    out << "<line x1='" << x << "' x2='" << x + 24 << "' y1='26' y2='26' stroke='" << kFrontColour
        << "' stroke-width='2.5'/><text x='" << x + 30
        << "' y='30' font-size='13'>front axle</text>\n"
        << "<line x1='" << x + 115 << "' x2='" << x + 139 << "' y1='26' y2='26' stroke='"
        << kRearColour << "' stroke-width='2.5'/><text x='" << x + 145
        << "' y='30' font-size='13'>rear axle</text>\n";
}

// Dotted lines through every panel where a step of the scenario happened, named at the top.
void draw_events(std::ostringstream& out, const Panel& first, double bottom, double t0,
                 const std::vector<RideEvent>& events) {
    // Steps a few frames apart share one line and one label.
    std::vector<RideEvent> groups;
    for (const RideEvent& e : events) {
        // The gap is measured from the first step of the group, not the latest: steps at 0.0, 0.2
        // and 0.4 s give one group of two and a second group starting at 0.4. This relies on
        // events arriving in time order.
        if (!groups.empty() && e.time_s - groups.back().time_s < 0.25)
            groups.back().text += " / " + e.text;
        else
            groups.push_back(e);
    }
    for (const RideEvent& e : groups) {
        // A step before the first tick recorded happened at the plot's start.
        const double t = std::max(e.time_s - t0, 0.0);
        // A step after the last recorded tick would be drawn in the right margin, among the preset
        // labels.
        if (t > first.t_end) continue;
        const double x = first.x(t);
        out << "<line x1='" << x << "' x2='" << x << "' y1='" << first.top << "' y2='" << bottom
            << "' stroke='#555' stroke-dasharray='2 4'/>\n"
            << "<text transform='translate(" << x + 4 << ',' << first.top + 6
            << ") rotate(90)' font-size='11' fill='#555' stroke='white' stroke-width='3' "
               "paint-order='stroke'>"
            << e.text << "</text>\n";
    }
}

struct Label {
    double y;
    std::string text;
    const char* colour;
};

// Dashed lines at the preset heights, labelled in the margin without overlapping labels.
void draw_presets(std::ostringstream& out, const Panel& p, const std::vector<PresetMark>& presets) {
    const double right = kWidth - kRight;
    std::vector<Label> labels;
    for (const PresetMark& m : presets) {
        for (const bool front : {true, false}) {
            const double v = front ? m.front_mm : m.rear_mm;
            const char* colour = front ? kFrontColour : kRearColour;
            out << "<line x1='" << kLeft << "' x2='" << right << "' y1='" << p.y(v) << "' y2='"
                << p.y(v) << "' stroke='" << colour
                << "' stroke-dasharray='6 5' stroke-opacity='0.7'/>\n";
            // The label starts level with its dashed line, the 4 lowering the text's baseline; the
            // loop after the sort may move it further down.
            labels.push_back({p.y(v) + 4,
                              "preset " + std::to_string(m.slot) + (front ? " front " : " rear ") +
                                  number(v, 0) + " mm",
                              colour});
        }
    }
    // Sorting by height first lets the next loop compare each label with its upper neighbour
    // alone.
    std::sort(labels.begin(), labels.end(),
              [](const Label& a, const Label& b) { return a.y < b.y; });
    // Pushes labels down until they are at least 14 apart: 100, 105 and 120 become 100, 114 and
    // 128. The dashed lines keep their true heights.
    for (std::size_t i = 1; i < labels.size(); ++i)
        labels[i].y = std::max(labels[i].y, labels[i - 1].y + 14);
    for (const Label& l : labels)
        out << "<text x='" << right + 6 << "' y='" << l.y << "' font-size='12' fill='" << l.colour
            << "'>" << l.text << "</text>\n";
}

}  // namespace

// Wheels 0 and 1 are the front axle, 2 and 3 the rear. Nothing here checks the count, so both
// reports need four wheels.
AxleReading read_axle(const VehicleReport& now, const VehicleReport& built, bool front) {
    const std::size_t l = front ? 0 : 2, r = l + 1;
    AxleReading a;
    const auto& w = now.wheels;
    const auto& b = built.wheels;
    // The factor 500 is the mean of two wheels (a half) times 1000 from metres to millimetres. If
    // both offsets go from 0 to -0.03 m, the sum -0.06 gives -30 mm.
    a.height_mm = ((w[l].height_offset_m + w[r].height_offset_m) -
                   (b[l].height_offset_m + b[r].height_offset_m)) *
                  500.0;
    // This is the angle as it stands now; only height and track have the built values subtracted.
    a.camber_deg = (camber_of(w[l]) + camber_of(w[r])) / 2.0;
    // Wheels moving from x = -0.80 and 0.80 to -0.82 and 0.82 widen the track from 1.60 to 1.64 m,
    // which reads as 40 mm.
    a.track_mm = (std::fabs(w[r].x_m - w[l].x_m) - std::fabs(b[r].x_m - b[l].x_m)) * 1000.0;
    return a;
}

std::string ride_plot_svg(const std::string& title, const std::vector<RideSample>& samples,
                          const VehicleReport& built, const std::vector<PresetMark>& presets,
                          const std::vector<RideEvent>& events) {
    std::vector<double> times;
    std::vector<AxleReading> front, rear;
    for (const RideSample& s : samples) {
        // A skipped sample leaves no gap in the curve: the line runs straight between its
        // neighbours.
        if (s.report.wheels.size() < 4 || built.wheels.size() < 4) continue;
        // Time counts from the first sample even if that one was skipped; draw_events gets the
        // same origin, which keeps steps and curves aligned.
        times.push_back(s.time_s - samples.front().time_s);
        front.push_back(read_axle(s.report, built, true));
        rear.push_back(read_axle(s.report, built, false));
    }
    // With no usable tick, or just one at time 0, the axis is 1 s long, as Panel::x divides by it.
    const double t_end = times.empty() || times.back() <= 0 ? 1.0 : times.back();
    const double height = kTop + 3 * (kPanelHeight + kPanelGap);

    std::ostringstream out;
    out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << kWidth << "' height='" << height
        << "' font-family='sans-serif'>\n<rect width='100%' height='100%' fill='white'/>\n"
        << "<text x='" << kLeft << "' y='30' font-size='18' font-weight='bold'>" << title
        << "</text>\n";
    draw_legend(out);
    // Has to return here: fit_range and samples.front() below need at least one sample.
    if (times.empty()) {
        out << "<text x='" << kLeft << "' y='" << kTop + 20
            << "' font-size='14'>no ticks were recorded</text>\n</svg>\n";
        return out.str();
    }
    // fields and labels go together by index k; a new panel needs an entry in both, as well as a
    // new loop limit and picture height.
    const std::function<double(const AxleReading&)> fields[] = {
        [](const AxleReading& a) { return a.height_mm; },
        [](const AxleReading& a) { return a.camber_deg; },
        [](const AxleReading& a) { return a.track_mm; },
    };
    const char* labels[] = {"ride height change (mm)", "camber (degrees)",
                            "track width change (mm)"};
    for (std::size_t k = 0; k < 3; ++k) {
        Panel p{labels[k], kTop + static_cast<double>(k) * (kPanelHeight + kPanelGap), 0, 0, t_end};
        std::vector<double> f, r, all;
        for (std::size_t i = 0; i < times.size(); ++i) {
            f.push_back(fields[k](front[i]));
            r.push_back(fields[k](rear[i]));
        }
        all = f;
        all.insert(all.end(), r.begin(), r.end());
        // Presets are ride heights, so they belong to panel 0 alone. Counting them in its range
        // keeps their dashed lines inside the frame even when the ride never came near them.
        if (k == 0)
            for (const PresetMark& m : presets) {
                all.push_back(m.front_mm);
                all.push_back(m.rear_mm);
            }
        fit_range(p, all);
        draw_frame(out, p);
        if (k == 0) draw_presets(out, p, presets);
        draw_line(out, p, times, f, kFrontColour);
        draw_line(out, p, times, r, kRearColour);
    }
    // Only top and t_end of this panel are used, for the upper end and the time scale of the event
    // lines; the range 0 to 1 is a filler. The lines end at 60 + 520 + 200 = 780, the bottom of
    // the third panel.
    const Panel first{"", kTop, 0, 1, t_end};
    draw_events(out, first, kTop + 2 * (kPanelHeight + kPanelGap) + kPanelHeight,
                samples.front().time_s, events);
    out << "</svg>\n";
    return out.str();
}

}  // namespace vornsim
