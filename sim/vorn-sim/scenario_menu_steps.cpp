// The pictures and the decoded state of the menu.

#include <fstream>

#include "scenario_runner.h"

namespace vornsim {

void ScenarioRunner::print_menu(const ScenarioStep& step) {
    const std::string& file = step.word(1, "an SVG file name");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << menu_->last_frame().to_svg();
    if (!out.flush()) throw ScenarioError(step.line, "cannot write " + file);
    out_ << "menu picture: " << file << '\n';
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
        .. yes(s.input_held, "input-held") .. "\n"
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
