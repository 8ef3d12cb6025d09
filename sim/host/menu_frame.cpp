/*
 * Answers questions about a recorded menu frame and renders it as SVG. Everything works from the
 * list of draw operations, whose order is also the stacking order: later ones cover earlier ones.
 */
#include "sim/host/menu_frame.h"

#include <cstdio>

namespace vornsim {
namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// fill="#rrggbb" fill-opacity="a" (or stroke), from 0xRRGGBBAA.
std::string paint(const char* what, std::uint32_t color) {
    // The upper 24 bits are the colour and the low byte the opacity: 0xFF800080 gives #ff8000 at
    // 0.502.
    char text[80];
    std::snprintf(text, sizeof text, "%s=\"#%06x\" %s-opacity=\"%.3f\"", what, color >> 8, what,
                  static_cast<double>(color & 0xFF) / 255.0);
    return text;
}

// Script text may hold markup characters, which would break the SVG if they were written raw.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<MenuPoint> MenuFrame::button_center(std::string_view label) const {
    std::optional<MenuPoint> found;
    // The loop does not stop at a match, so the last and topmost rectangle wins. Halves are cut
    // off: x 10 with width 25 gives 22. An empty label matches rectangles that carry none.
    for (const DrawOp& op : ops)
        if (op.kind == DrawOp::Kind::rect && op.text == label)
            found = MenuPoint{static_cast<int>(op.x + op.w / 2), static_cast<int>(op.y + op.h / 2)};
    return found;
}

std::vector<std::string> MenuFrame::labels() const {
    std::vector<std::string> out;
    for (const DrawOp& op : ops)
        if (op.kind == DrawOp::Kind::rect && !op.text.empty()) out.push_back(op.text);
    return out;
}

// Looks at drawn texts only, so a button's label is not found here unless it is also drawn as
// text.
bool MenuFrame::shows(std::string_view part) const {
    for (const DrawOp& op : ops)
        if (op.kind == DrawOp::Kind::text && op.text.find(part) != std::string::npos) return true;
    return false;
}

std::string MenuFrame::to_svg() const {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) + "\">\n";
    // The game's picture behind the menu: a sky over a road.
    svg +=
        "<defs><linearGradient id=\"game\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
        "<stop offset=\"0\" stop-color=\"#6f8fae\"/><stop offset=\"0.6\" "
        "stop-color=\"#a9b8c4\"/><stop offset=\"0.6\" stop-color=\"#4a4d52\"/>"
        "<stop offset=\"1\" stop-color=\"#2d2f33\"/></linearGradient></defs>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"url(#game)\"/>\n";
    // Operations are written in drawing order because SVG paints later elements over earlier ones.
    // A rectangle's label is not written; only text operations put words in the picture.
    for (const DrawOp& op : ops) {
        switch (op.kind) {
            case DrawOp::Kind::rect:
                svg += "<rect x=\"" + number(op.x) + "\" y=\"" + number(op.y) + "\" width=\"" +
                       number(op.w) + "\" height=\"" + number(op.h) + "\" rx=\"3\" " +
                       paint("fill", op.color) + "/>\n";
                break;
            case DrawOp::Kind::line:
                svg += "<line x1=\"" + number(op.x) + "\" y1=\"" + number(op.y) + "\" x2=\"" +
                       number(op.x2) + "\" y2=\"" + number(op.y2) + "\" stroke-width=\"" +
                       number(op.width) + "\" stroke-linecap=\"round\" " +
                       paint("stroke", op.color) + "/>\n";
                break;
            case DrawOp::Kind::text:
                // The script places a text by its top left corner; SVG by its baseline.
                svg += "<text x=\"" + number(op.x) + "\" y=\"" + number(op.y + op.size * 0.8) +
                       "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"" +
                       number(op.size) + "\" xml:space=\"preserve\" " + paint("fill", op.color) +
                       ">" + escaped(op.text) + "</text>\n";
                break;
        }
    }
    return svg + "</svg>\n";
}

}  // namespace vornsim
