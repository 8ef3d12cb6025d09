#pragma once
// The menu as the installed script works: it takes the state block's address and the session
// from the stamped script, reads the block from this process's memory and writes commands into
// the scripts folder's .data\rakoda.json.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host_abi.h"

namespace host {

struct BlockCopy {
    unsigned char bytes[block::kSize];

    std::uint32_t u32(std::size_t offset) const;
    std::uint64_t generation() const;
    // A zero-padded text field.
    std::string text(std::size_t offset, std::size_t size) const;
    std::string status() const { return text(block::kStatus, 128); }
};

class MenuClient {
  public:
    MenuClient(std::filesystem::path scripts, std::filesystem::path ui_template)
        : scripts_(std::move(scripts)), template_(std::move(ui_template)) {}

    // Reads the installed script and takes the two stamps from where the template holds its
    // placeholders; false when the script is missing, differs from the template elsewhere, or
    // a stamp is malformed.
    bool load_script();
    std::uint64_t address() const { return address_; }
    const std::string& address_text() const { return address_text_; }
    const std::string& session() const { return session_; }

    // A consistent copy (equal, even sequence before and after), or none after many tries.
    std::optional<BlockCopy> read() const;

    // Appends a command with the next id and the generation read from the block, and rewrites
    // the command file with the last 32 commands; returns the id. `session` replaces the
    // stamped one when given.
    std::uint32_t send(const std::string& command, const std::string& session = {});
    // Writes `text` as the command file as it is.
    void write_raw(const std::string& text) const;

  private:
    struct Sent {
        std::uint32_t id;
        std::string generation;
        std::string session;
        std::string command;
    };

    std::filesystem::path scripts_;
    std::filesystem::path template_;
    std::uint64_t address_ = 0;
    std::string address_text_;
    std::string session_;
    std::uint32_t next_id_ = 1;
    std::vector<Sent> sent_;
};

}  // namespace host
