#pragma once
// The menu script's side of the conversation, for scenarios and tests: reads the installed
// script's stamp, copies the state block under its sequence check and writes the command file
// in the shape the script writes.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ui/ui_state_block.h"

namespace vornsim {

// A consistent copy of the block at `address`, or none when every attempt met a publication.
std::optional<rakoda::UiStateBlock> read_ui_state_block(std::uintptr_t address,
                                                        int attempts = 1000);

// The generation of a block as the script sends it: 16 lowercase hexadecimal digits.
std::string ui_generation_hex(const rakoda::UiStateBlock& block);

// One line per field group, for people reading a scenario's output.
std::string describe_ui_state(const rakoda::UiStateBlock& block);

class UiClient {
  public:
    explicit UiClient(std::filesystem::path scripts_directory);

    // Reads the address and session stamped into the installed script; raises when there is
    // no installed script or no stamp in it.
    void load_script();
    std::uintptr_t address() const { return address_; }
    const std::string& session() const { return session_; }

    // Raises when the block cannot be read consistently.
    rakoda::UiStateBlock read_state() const;

    // Sends `name` for the selection just read, with an id above every id this session used;
    // the file keeps the last 32 commands. Returns the id.
    std::uint32_t send(std::string_view name);

    std::filesystem::path command_file() const { return scripts_ / ".data" / "rakoda.json"; }

  private:
    struct Sent {
        std::uint32_t id;
        std::string generation;
        std::string name;
    };

    std::filesystem::path scripts_;
    std::uintptr_t address_ = 0;
    std::string session_;
    std::deque<Sent> sent_;
    std::uint32_t last_id_ = 0;
};

}  // namespace vornsim
