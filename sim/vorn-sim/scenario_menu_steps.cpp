// The player at the menu: clicks on the buttons the script drew and the wheel; the pictures
// and the decoded state of the menu; and the host frame that runs the game, the plugin and the
// script in turn.

#include <fstream>
#include <optional>

#include "scenario_runner.h"
#include "sim/host/host_frame.h"
#include "sim/os/desktop.h"

namespace vornsim {
namespace {

// How long a mouse button stays down when the player clicks.
constexpr int kClickFrames = 3;
constexpr int kLeftButton = 1;
constexpr int kWheelNotch = 120;

}  // namespace

void ScenarioRunner::host_frame(double dt) {
    run_host_frame(host_, *game_, *menu_, dt);
}

// click "LABEL" [times=N]: the button the menu drew with that label in the last frame;
// click X Y: a point of the game window's client area.
void ScenarioRunner::click(const ScenarioStep& step) {
    const int times = whole_number(step, step.option("times", "1"));
    for (int i = 0; i < times; ++i) {
        MenuPoint at{};
        if (step.words.size() >= 2) {
            at = {whole_number(step, step.words[0]), whole_number(step, step.words[1])};
        } else {
            const std::string& label = step.word(0, "a button label or a point");
            const std::optional<MenuPoint> center = menu_->last_frame().button_center(label);
            if (!center) {
                std::string shown;
                for (const std::string& l : menu_->last_frame().labels()) shown += " \"" + l + "\"";
                throw ScenarioError(step.line,
                                    "the menu shows no button \"" + label +
                                        "\"; it shows:" + (shown.empty() ? " none" : shown));
            }
            // the surface's pixels to the window's
            const MenuFrame& drawn = menu_->last_frame();
            const ClientArea window = game_client_area(*game_);
            at = *center;
            if (drawn.width > 0 && drawn.height > 0)
                at = {at.x * window.width / drawn.width, at.y * window.height / drawn.height};
        }
        const ClientArea area = game_client_area(*game_);
        os::move_cursor(area.left + at.x, area.top + at.y);
        ticks(1, kFrameSeconds);
        os::press_button(kLeftButton);
        ticks(kClickFrames, kFrameSeconds);
        os::release_button(kLeftButton);
        ticks(kClickFrames, kFrameSeconds);
    }
}

// wheel NOTCHES [horizontal]: positive away from the player (up the page), negative towards
// them; or tilted sideways.
void ScenarioRunner::turn_wheel(const ScenarioStep& step) {
    const int notches = whole_number(step, step.word(0, "a number of notches"));
    const bool horizontal = step.words.size() > 1 && step.words[1] == "horizontal";
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        os::turn_wheel(static_cast<std::int16_t>(notches < 0 ? -kWheelNotch : kWheelNotch),
                       horizontal);
        ticks(1, kFrameSeconds);
    }
    ticks(1, kFrameSeconds);
}

// surface W H: the menu draws on a surface of that many pixels, whatever the window's size;
// surface window: on the game window's client area again.
void ScenarioRunner::set_surface(const ScenarioStep& step) {
    if (step.word(0, "a width or window") == "window") {
        menu_->set_surface(0, 0);
    } else {
        const int width = whole_number(step, step.word(0, "a width"));
        const int height = whole_number(step, step.word(1, "a height"));
        if (width < 1 || height < 1 || width > 16384 || height > 16384)
            throw ScenarioError(step.line, "a surface of 1 to 16384 pixels each way");
        menu_->set_surface(width, height);
    }
    ticks(1, kFrameSeconds);
}

void ScenarioRunner::print_menu(const ScenarioStep& step) {
    const std::string& file = step.word(1, "an SVG file name");
    write_picture(step, file, menu_->last_frame().to_svg());
    out_ << "drew the menu to " << file << '\n';
}

// The state as the menu script decodes it from the block.
void ScenarioRunner::print_state() {
    out_ << menu_->evaluate(R"((function()
    local s = Rakoda.read_state()
    if not s then return "ui state: the block cannot be read" end
    local function yes(v, name) if v then return " " .. name end return "" end
    return "ui state: last command " .. s.last_command_id .. ", generation " .. s.generation
        .. ", session " .. s.session .. "," .. yes(s.active, "active") .. yes(s.tracked, "tracked")
        .. yes(s.profile_read, "profile-read") .. yes(s.geometry_applied, "applied")
        .. yes(s.input_held, "input-held") .. yes(s.unsaved, "unsaved") .. "\n"
        .. "  vehicle: model " .. s.model .. ", plate '" .. s.plate .. "'\n"
        .. "  front: height " .. s.front_height_mm .. " mm, camber " .. s.front_camber_tenths
        .. "/10 deg, track " .. s.front_track_width_mm .. " mm, wheel "
        .. s.front_wheel_diameter_percent .. "% x " .. s.front_wheel_width_percent .. "%\n"
        .. "  rear: height " .. s.rear_height_mm .. " mm, camber " .. s.rear_camber_tenths
        .. "/10 deg, track " .. s.rear_track_width_mm .. " mm, wheel "
        .. s.rear_wheel_diameter_percent .. "% x " .. s.rear_wheel_width_percent .. "%\n"
        .. "  status: " .. s.status
end)())") << '\n';
}

}  // namespace vornsim
