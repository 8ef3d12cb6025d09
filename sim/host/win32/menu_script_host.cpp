// This build has no script runtime for the menu (the Lua 5.1 that stands in for the host's Luau
// on Linux is not built for Windows): the host loads no script, draws nothing and sends nothing,
// and the scenario steps that need the menu say so.
#include "sim/host/menu_script_host.h"

namespace vornsim {
namespace {
constexpr const char* kNoRuntime = "error: this build has no menu runtime";
}

MenuScriptHost::MenuScriptHost(std::filesystem::path scripts_directory, KeySource keys)
    : scripts_(std::move(scripts_directory)), keys_(std::move(keys)) {}

MenuScriptHost::~MenuScriptHost() = default;

bool MenuScriptHost::load() {
    return true;
}

void MenuScriptHost::frame() {
    ++frames_;
}

MenuScriptCost MenuScriptHost::measured_frame() {
    frame();
    return {};
}

void MenuScriptHost::set_screen_size(int width, int height) {
    width_ = width;
    height_ = height;
}

std::string MenuScriptHost::evaluate(const std::string&) {
    return kNoRuntime;
}

std::string MenuScriptHost::state_field(const std::string&) {
    return "nil";
}

bool MenuScriptHost::send(const std::string&) {
    return false;
}

}  // namespace vornsim
