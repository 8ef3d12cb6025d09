#pragma once
// Plays a vorn-sim scenario through the built plugin and returns what vorn-sim would print.

#include <sstream>
#include <string>

#include "scenario.h"
#include "scenario_runner.h"

namespace rakoda::test {

inline std::string play_scenario(const std::string& scenario, bool quiet = false) {
    std::ostringstream out;
    vornsim::ScenarioRunner runner(RAKODA_PLUGIN_FILE, RAKODA_DATA_DIR, out, quiet);
    runner.run(vornsim::parse_scenario(scenario));
    return out.str();
}

}  // namespace rakoda::test
