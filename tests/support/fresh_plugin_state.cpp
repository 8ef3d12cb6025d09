// Every test of this binary starts with the plugin as a fresh load leaves it. In one process the
// plugin's state outlives each test's shutdown (shutdown keeps the status text, the generation
// and the capture counter, as an unloaded-and-reloaded library would not), so without this a
// test would see what the tests before it left behind.

#include <gtest/gtest.h>

#include <memory>

#include "geometry/dimension_counters.h"
#include "host/plugin_state.h"
#include "input/input_replacements.h"
#include "input/menu_input_block.h"
#include "platform/file_fault_injection.h"
#include "sim/os/modules.h"

namespace rakoda::test {
namespace {

class FreshPluginState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        PluginState& state = plugin_state();
        // What unloading does, then what loading does, at the same address: the installed
        // menu script is stamped with it.
        std::destroy_at(&state);
        std::construct_at(&state);
        std::destroy_at(&menu_input_state());
        std::construct_at(&menu_input_state());
        clear_saved_functions();
        vornsim::os::clear_module_pins();
        reset_dimension_counters();
        platform::clear_file_failures();
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshPluginState);
    return true;
}();

}  // namespace
}  // namespace rakoda::test
