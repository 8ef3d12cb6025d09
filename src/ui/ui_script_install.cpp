#include "ui/ui_script_install.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "host/plugin_directory.h"
#include "host/plugin_state.h"
#include "platform/file_read.h"
#include "platform/files.h"
#include "store/hex_text.h"
#include "store/path_text.h"

namespace rakoda {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void refuse(const char* message) {
    throw std::runtime_error(message);
}

// Drawn from the operating system's cryptographic generator: a session must not be guessable
// or repeat across starts.
std::string draw_ui_session() {
    std::random_device device;
    const std::uint32_t high = static_cast<std::uint32_t>(device());
    const std::uint32_t low = static_cast<std::uint32_t>(device());
    return format_ui_session(high, low);
}

// A directory, link or device where the template belongs is as good as no template.
std::string read_template(const fs::path& path) {
    std::string bytes(kMaxUiTemplateBytes + 1, '\0');
    std::size_t length = 0;
    if (platform::read_file_prefix(path, bytes, length) != platform::FileRead::ok)
        refuse("Install the Rakoda UI template with the plugin");
    bytes.resize(length);
    if (bytes.size() > kMaxUiTemplateBytes) refuse("UI template exceeds 32 KiB");
    return bytes;
}

void check_script_path(const fs::path& path) {
    platform::FileKind kind{};
    if (platform::file_kind(path, kind)) return;
    if (kind != platform::FileKind::missing && kind != platform::FileKind::regular)
        refuse("UI script is not an ordinary file");
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The whole text reaches the disk before anything is renamed: a buffered tail that fails at
// close must not become the installed script.
void write_temporary(const fs::path& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.flush();
    const bool written = file.good();
    file.close();
    if (!written || file.fail()) {
        remove_quietly(path);
        refuse("Cannot write Rakoda UI script");
    }
}

}  // namespace

fs::path ui_scripts_directory(const fs::path& plugin_directory) {
    return parent_directory(parent_directory(plugin_directory)) / "scripts";
}

void check_ui_directory(const fs::path& path) {
    platform::FileKind kind{};
    if (platform::file_kind(path, kind)) return;
    if (kind != platform::FileKind::missing && kind != platform::FileKind::directory)
        refuse("UI directory must be an ordinary directory");
}

std::string replace_placeholder_once(std::string_view text, std::string_view placeholder,
                                     std::string_view replacement) {
    const std::size_t at = text.find(placeholder);
    if (at == std::string_view::npos ||
        text.find(placeholder, at + placeholder.size()) != std::string_view::npos)
        refuse("UI template placeholder missing/duplicated");
    std::string result;
    result.reserve(text.size() - placeholder.size() + replacement.size());
    result.append(text.substr(0, at));
    result.append(replacement);
    result.append(text.substr(at + placeholder.size()));
    return result;
}

std::string format_ui_session(std::uint32_t high, std::uint32_t low) {
    // The same 16-digit form as every other 64-bit value the plugin writes.
    return model_hex((static_cast<std::uint64_t>(high) << 32) | low);
}

std::string format_ui_address(const void* address) {
    return "0x" + short_hex(reinterpret_cast<std::uintptr_t>(address));
}

void install_ui_script(const fs::path& plugin_directory) {
    UiBridgeState& ui = plugin_state().ui_bridge;
    ui.ui_session = draw_ui_session();
    // From here on, commands of an earlier session are refused even if the rest fails.
    ui.last_store_text.clear();
    ui.last_command_id = 0;
    // Without a located plugin folder the paths below would land relative to the working
    // directory; there is no template to find either.
    if (plugin_directory.empty()) refuse("Install the Rakoda UI template with the plugin");

    const fs::path scripts = ui_scripts_directory(plugin_directory);
    const fs::path data = scripts / ".data";
    check_ui_directory(scripts);
    check_ui_directory(data);
    if (const std::error_code error = make_directories(scripts))
        throw fs::filesystem_error("create_directories", scripts, error);
    ui.command_file_path = data / "rakoda.json";

    const std::string script_template = read_template(plugin_directory / "ui" / "rakoda.luau");
    const fs::path installed = scripts / "rakoda.luau";
    check_script_path(installed);
    const std::string text =
        replace_placeholder_once(replace_placeholder_once(script_template, kAddressPlaceholder,
                                                          format_ui_address(&ui.block)),
                                 kSessionPlaceholder, ui.ui_session);

    const fs::path temporary = scripts / ("rakoda." + ui.ui_session + ".tmp");
    write_temporary(temporary, text);
    if (platform::rename_replacing(temporary, installed)) {
        remove_quietly(temporary);
        refuse("Cannot install Rakoda UI script");
    }
}

}  // namespace rakoda
