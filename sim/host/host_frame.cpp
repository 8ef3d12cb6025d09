#include "sim/host/host_frame.h"

#include "sim/os/user32.h"

namespace vornsim {

ClientArea game_client_area(SimGame& game) {
    os::user32::RECT rect{};
    os::user32::POINT origin{0, 0};
    if (os::user32::GetClientRect(game.input().window(), &rect) == 0 ||
        os::user32::ScreenToClient(game.input().window(), &origin) == 0)
        return {};
    // The screen's origin in client coordinates is the negated client position: (-100, -50) means
    // left 100, top 50.
    return {-origin.x, -origin.y, rect.right, rect.bottom};
}

void run_host_frame(StandInHost& host, SimGame& game, MenuScriptHost& menu, double dt,
                    FrameOrder order) {
    game.input().frame();
    if (order == FrameOrder::tick_first) host.tick(dt);
    const ClientArea area = game_client_area(game);
    if (area.width > 0 && area.height > 0 && !menu.surface_fixed())
        menu.set_screen_size(area.width, area.height);
    menu.frame();
    if (order == FrameOrder::script_first) host.tick(dt);
}

}  // namespace vornsim
