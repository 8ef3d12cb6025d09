#pragma once
// What the plugin keeps for its conversation with the menu script.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/ui_state_block.h"

namespace rakoda {

struct UiBridgeState {
    // First member: the address of this state is the address the script is stamped with.
    UiStateBlock block{};
    std::string ui_session;                   // 16 lowercase hexadecimal digits once drawn
    std::filesystem::path command_file_path;  // empty until the scripts directory exists
    std::string last_store_text;              // the command file as last parsed
    std::vector<char> read_buffer;            // where each poll reads the command file
    std::uint32_t last_command_id = 0;        // highest command id consumed this session
    std::uint64_t status_generation = 0;      // the selection the shown status was new in
};

}  // namespace rakoda
