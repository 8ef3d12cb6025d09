#pragma once
// Installing the menu script: the shipped template stamped with the state block's address and a
// fresh session, placed in the host's scripts directory.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace rakoda {

inline constexpr std::size_t kMaxUiTemplateBytes = 32768;
inline constexpr std::string_view kAddressPlaceholder = "@STANCE_ADDRESS@";
inline constexpr std::string_view kSessionPlaceholder = "@STANCE_SESSION@";

// Draws a new session, then stamps and installs the script; raises on failure. A failure keeps
// an already installed script as it was.
void install_ui_script(const std::filesystem::path& plugin_directory);

// The folder that holds the plugin module's folder, joined with "scripts".
std::filesystem::path ui_scripts_directory(const std::filesystem::path& plugin_directory);

// Passes a missing or uninspectable path and a plain directory; raises for anything else.
void check_ui_directory(const std::filesystem::path& path);

// Raises unless the placeholder occurs exactly once.
std::string replace_placeholder_once(std::string_view text, std::string_view placeholder,
                                     std::string_view replacement);

// The session text of two random values: 16 lowercase digits, the first value high.
std::string format_ui_session(std::uint32_t high, std::uint32_t low);

// "0x" and lowercase hexadecimal without leading zeros.
std::string format_ui_address(const void* address);

}  // namespace rakoda
