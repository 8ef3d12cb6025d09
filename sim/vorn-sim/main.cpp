// vorn-sim: plays a scenario through the real plugin library in the stand-in world and prints
// what a user would see: the host log, the menu's state block, and later the vehicles' geometry.
// Every change is asked for as the menu script asks: through the command file.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "sim/game/sim_game.h"
#include "sim/host/game_folder.h"
#include "sim/host/plugin_library.h"
#include "sim/host/stand_in_host.h"
#include "sim/host/ui_client.h"

namespace {

constexpr double kTickSeconds = 1.0 / 60.0;

void print_log(const vornsim::StandInHost& host) {
    for (const vornsim::LogLine& line : host.log())
        std::printf("[%d] %s\n", line.level, line.text.c_str());
}

int run(const std::filesystem::path& plugin_file) {
    const std::filesystem::path temp = vornsim::make_temp_directory("vorn-sim");
    vornsim::GameFolder folder(temp, plugin_file, RAKODA_DATA_DIR);
    vornsim::StandInHost host;
    vornsim::SimGame game(host);
    const rakoda::VehicleRef car = game.create_vehicle();
    game.enter_vehicle(car);
    int code = 0;
    {
        vornsim::PluginLibrary plugin(folder.plugin_file());
        rakoda::PluginInfo info{};
        code = plugin.init(host.api(), &info);
        if (code == 0) {
            vornsim::UiClient menu(folder.scripts());
            menu.load_script();
            for (const char* command : {"ui_open", "front_height_up", "status", "ui_close"}) {
                menu.send(command);
                for (int i = 0; i < 30; ++i) host.tick(kTickSeconds);
            }
            std::fputs(vornsim::describe_ui_state(menu.read_state()).c_str(), stdout);
            plugin.shutdown(host.api());
        }
    }
    print_log(host);
    std::printf("%s", vornsim::to_text(game.report(car)).c_str());
    std::filesystem::remove_all(temp);
    if (code != 0) std::fprintf(stderr, "vorn-sim: plugin init returned %d\n", code);
    return code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc > 1 ? argv[1] : RAKODA_PLUGIN_FILE);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorn-sim: %s\n", e.what());
        return 2;
    }
}
