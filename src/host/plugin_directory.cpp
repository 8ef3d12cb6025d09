#include "host/plugin_directory.h"

#include <stdexcept>

#include "platform/module.h"

namespace rakoda {
namespace {

template <typename Char>
bool is_separator(Char c) {
    return c == Char('\\') || c == Char('/');
}

}  // namespace

std::filesystem::path parent_directory(const std::filesystem::path& file) {
    using string_type = std::filesystem::path::string_type;
    const string_type& text = file.native();
    // Keep the root: a leading separator run, or a drive like "C:" with its separator.
    std::size_t root = 0;
    if (text.size() >= 2 && text[1] == ':') root = 2;
    while (root < text.size() && is_separator(text[root])) ++root;

    std::size_t end = text.size();
    while (end > root && !is_separator(text[end - 1])) --end;  // drop the last segment
    while (end > root && is_separator(text[end - 1])) --end;   // and the separators before it
    return std::filesystem::path(string_type(text.substr(0, end)));
}

std::filesystem::path locate_plugin_directory() {
    std::filesystem::path module_file;
    switch (platform::own_module_file(module_file)) {
        case platform::ModulePathStatus::no_module:
            throw std::runtime_error("Cannot locate plugin module");
        case platform::ModulePathStatus::no_path:
            throw std::runtime_error("Cannot locate plugin path");
        case platform::ModulePathStatus::ok:
            break;
    }
    return parent_directory(module_file) / "rakoda";
}

}  // namespace rakoda
