#pragma once
// The menu's command file: a narrow reader for the one JSON shape the menu writes, and the
// selection of the commands this session has not consumed yet.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rakoda {

struct UiCommand {
    std::uint32_t id = 0;
    std::uint64_t generation = 0;
    std::string session;
    std::string command;

    friend bool operator==(const UiCommand&, const UiCommand&) = default;
};

inline constexpr std::size_t kMaxUiStoreBytes = 16384;
inline constexpr std::size_t kMaxUiCommands = 32;
inline constexpr std::size_t kMaxUiStringChars = 64;

// Exactly 16 hexadecimal digits (either case); raises otherwise.
std::uint64_t parse_ui_hex64(std::string_view text);

// Raises std::runtime_error on the first violation of the accepted shape.
std::vector<UiCommand> parse_ui_command_store(std::string_view bytes);

// The new commands of the current session, in file order; nothing when the file is absent, busy
// or unchanged since the last successful parse. Never changes the file.
std::vector<UiCommand> read_ui_commands();

}  // namespace rakoda
