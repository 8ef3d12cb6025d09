#pragma once
// One frame of the stand-in host with the game running: the game pumps its window's messages
// and reads its input, then the plugin's tick runs and the menu script draws over the game
// window's client area, in either order.

#include "sim/game/sim_game.h"
#include "sim/host/menu_script_host.h"
#include "sim/host/stand_in_host.h"

namespace vornsim {

// The game window's client area on the screen: where the menu is drawn and clicked.
struct ClientArea {
    int left = 0, top = 0, width = 0, height = 0;
};
ClientArea game_client_area(SimGame& game);

// Hosts differ in whether the script's frame or the plugin's tick comes first; neither the
// plugin nor the script may rely on one.
enum class FrameOrder { tick_first, script_first };

void run_host_frame(StandInHost& host, SimGame& game, MenuScriptHost& menu, double dt,
                    FrameOrder order = FrameOrder::tick_first);

}  // namespace vornsim
