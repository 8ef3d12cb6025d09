// The command file comes from a script the plugin does not control: any bytes must be either
// refused with a runtime error or read into commands that keep the shape's promises.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "ui/ui_command_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto commands = rakoda::parse_ui_command_store(bytes);
        if (commands.size() > rakoda::kMaxUiCommands) std::abort();
        std::uint32_t previous = 0;
        for (const rakoda::UiCommand& command : commands) {
            if (command.id <= previous || command.session.size() != 16 ||
                command.command.size() > rakoda::kMaxUiStringChars)
                std::abort();
            previous = command.id;
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
