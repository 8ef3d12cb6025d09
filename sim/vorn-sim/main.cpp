// vorn-sim: plays a scenario through the real plugin library in the stand-in world and prints
// what a user would see: the host log, the vehicles' geometry, the menu's state and the files.
//
//   vorn-sim [--help] [--quiet] [--plugin FILE] [--keep-data DIR] [SCENARIO_FILE]
//
// Without a scenario file it plays the embedded default tour; --quiet leaves out the plugin's
// status lines; --keep-data copies the plugin's data folder, as the scenario left it, to DIR
// (which must not exist yet). The scenario format is described in the README.

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "default_scenario.h"
#include "scenario.h"
#include "scenario_runner.h"
#include "sim/os/standard_output.h"

namespace {

constexpr const char* kUsage =
    "usage: vorn-sim [--quiet] [--plugin FILE] [--keep-data DIR] [SCENARIO_FILE]\n"
    "Plays SCENARIO_FILE (or the default tour) through the plugin and prints what a player\n"
    "would see; the pictures go to out/. The scenario steps are listed in the README.\n";

std::string read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read scenario ") + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    vornsim::os::make_standard_output_binary();
    try {
        std::string plugin = RAKODA_PLUGIN_FILE;
        std::string text = vornsim::kDefaultScenario;
        bool quiet = false;
        std::string keep_data;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc)
                plugin = argv[++i];
            else if (std::strcmp(argv[i], "--quiet") == 0)
                quiet = true;
            else if (std::strcmp(argv[i], "--keep-data") == 0 && i + 1 < argc)
                keep_data = argv[++i];
            else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
                std::fputs(kUsage, stdout);
                return 0;
            } else if (argv[i][0] == '-' && argv[i][1] == '-')
                throw std::runtime_error(std::string("unknown option ") + argv[i] +
                                         " (--help lists them)");
            else
                text = read_text(argv[i]);
        }
        const auto steps = vornsim::parse_scenario(text);
        vornsim::ScenarioRunner runner(plugin, RAKODA_DATA_DIR, std::cout, quiet);
        runner.run(steps);
        if (!keep_data.empty())
            std::filesystem::copy(runner.data_folder(), keep_data,
                                  std::filesystem::copy_options::recursive);
        return 0;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "vorn-sim: %s\n", e.what());
        return 1;
    }
}
