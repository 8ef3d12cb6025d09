/*
 * Builds command files in the form the menu script writes and gives the plugin a folder to find
 * them in. SetUp starts the plugin first, then lays out the plugin folder, installs the script and
 * makes the data folder. A test builds entries with command() and puts them in place with
 * write_store().
 */
#pragma once
// The plugin started in-process with its menu script installed into a private game folder, and
// the text of command files as the script writes them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin_state.h"
#include "sim/host/game_folder.h"
#include "store/hex_text.h"
#include "support/plugin_fixture.h"
#include "support/scratch_directory.h"
#include "ui/ui_script_install.h"

namespace rakoda::test {

// The generation goes out as quoted text, the id as a plain number. Name and session are inserted
// without escaping, so they must hold no quotes or backslashes.
inline std::string ui_command_json(std::uint32_t id, std::string_view name,
                                   std::uint64_t generation, std::string_view session) {
    return "{\"id\":" + std::to_string(id) + ",\"generation\":\"" + model_hex(generation) +
           "\",\"session\":\"" + std::string(session) + "\",\"command\":\"" + std::string(name) +
           "\"}";
}

inline std::string ui_store_json(const std::vector<std::string>& commands) {
    std::string text = "{\"commands\":[";
    // The comma goes before each entry but the first, so an empty list gives {"commands":[]}.
    for (std::size_t i = 0; i < commands.size(); ++i) text += (i ? "," : "") + commands[i];
    return text + "]}";
}

class UiFixture : public PluginFixture {
  protected:
    void SetUp() override {
        PluginFixture::SetUp();
        temp_ = vornsim::make_temp_directory("rakoda-ui");
        // copy_file does not create missing parents, so the folder has to exist first.
        std::filesystem::create_directories(plugin_directory() / "ui");
        std::filesystem::copy_file(std::filesystem::path(RAKODA_DATA_DIR) / "ui" / "rakoda.luau",
                                   plugin_directory() / "ui" / "rakoda.luau");
        ASSERT_NO_THROW(install_ui_script(plugin_directory()));
        std::filesystem::create_directories(scripts() / ".data");
    }
    void TearDown() override {
        // The plugin is shut down before its folder is removed.
        PluginFixture::TearDown();
        std::filesystem::remove_all(temp_);
    }

    std::filesystem::path plugin_directory() const { return temp_ / "plugins" / "rakoda"; }
    std::filesystem::path scripts() const { return temp_ / "scripts"; }
    std::filesystem::path command_file() const { return scripts() / ".data" / "rakoda.json"; }
    const std::string& session() { return state().ui_bridge.ui_session; }

    // A command of this session for the current selection.
    std::string command(std::uint32_t id, std::string_view name) {
        // Generation and session are read at the time of the call, so a command built before the
        // selection changes keeps the old generation.
        return ui_command_json(id, name, state().generation(), session());
    }
    void write_store(const std::vector<std::string>& commands) {
        write_file(command_file(), ui_store_json(commands));
    }

    std::filesystem::path temp_;
};

}  // namespace rakoda::test
