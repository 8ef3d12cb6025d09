#pragma once
// What the menu script drew in one host frame, in the order it drew it: filled rectangles (a
// button's carries its label), lines and texts. Tests and vorn-sim find buttons here by label and
// write the frame as an SVG picture.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornsim {

struct DrawOp {
    enum class Kind { rect, line, text };
    Kind kind = Kind::rect;
    // rect: x, y, w, h; line: from x, y to x2, y2 with `width`; text: top left x, y at `size`.
    double x = 0, y = 0, w = 0, h = 0, x2 = 0, y2 = 0, width = 0, size = 0;
    std::uint32_t color = 0;  // 0xRRGGBBAA
    std::string text;         // the text drawn, or the label of a button's rectangle
};

struct MenuPoint {
    int x;
    int y;
};

struct MenuFrame {
    int width = 0;
    int height = 0;
    std::vector<DrawOp> ops;

    // The centre of the last rectangle drawn with this label, if any.
    std::optional<MenuPoint> button_center(std::string_view label) const;
    // Every label of the frame's buttons, in drawing order.
    std::vector<std::string> labels() const;
    // True when some text of the frame contains `part`.
    bool shows(std::string_view part) const;
    // The frame over a plain backdrop standing in for the game's picture.
    std::string to_svg() const;
};

}  // namespace vornsim
