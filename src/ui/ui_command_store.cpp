/*
 * Turns the bytes of the menu's command file into the commands this session has yet to consume.
 * read_ui_commands inspects the file, reads it into a shared buffer and compares it with the text
 * last parsed; a changed text goes to parse_ui_command_store, which drives one StoreReader from
 * front to back. Parsing is all or nothing: the first violation raises and the whole list is
 * dropped. The highest consumed id is only read here, so the caller has to advance it as it
 * handles the commands.
 */
#include "ui/ui_command_store.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "host/plugin_state.h"
#include "platform/file_read.h"
#include "platform/files.h"

namespace rakoda {
namespace {

// Being noreturn lets it stand as the last branch of a choice: read_command leaves its member
// variable unset there, yet no path reads it.
[[noreturn]] void refuse(const char* message) {
    throw std::runtime_error(message);
}

constexpr const char* kInvalidJson = "Invalid UI command JSON";

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Walks the bytes once; every read either consumes what the shape allows or raises.
class StoreReader {
  public:
    // The reader and the views it hands out point into the caller's bytes, which must outlive
    // both.
    explicit StoreReader(std::string_view bytes) : bytes_(bytes) {}

    void skip_whitespace() {
        while (pos_ < bytes_.size()) {
            const char c = bytes_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++pos_;
        }
    }

    // The next character after whitespace, without consuming it; '\0' at the end (a zero byte
    // in the input is refused wherever it stands, so it cannot pass for a token).
    char peek() {
        skip_whitespace();
        return pos_ < bytes_.size() ? bytes_[pos_] : '\0';
    }

    bool take(char expected) {
        // At the end peek yields '\0', so the position test stops a '\0' that was asked for from
        // matching there.
        if (peek() != expected || pos_ >= bytes_.size()) return false;
        ++pos_;
        return true;
    }

    void expect(char expected) {
        if (!take(expected)) refuse(kInvalidJson);
    }

    // A quoted name: 0 to 64 characters of A-Z, a-z, 0-9 and "_", no escapes. The extent up to
    // the next quote is judged before its characters.
    std::string_view read_string() {
        expect('"');
        const std::size_t start = pos_;
        const std::size_t end = bytes_.find('"', start);
        if (end == std::string_view::npos || end - start > kMaxUiStringChars)
            refuse("Invalid UI command string");
        const std::string_view text = bytes_.substr(start, end - start);
        // A backslash fails this test too, so a quote that an escape was meant to hide cannot pass
        // as the end of a longer name.
        for (const char c : text)
            if (!is_name_char(c)) refuse("Invalid UI command character");
        pos_ = end + 1;
        return text;
    }

    // A bare decimal number from 0 to 4294967295 without leading zeros.
    std::uint32_t read_id() {
        skip_whitespace();
        const std::size_t start = pos_;
        std::uint64_t value = 0;
        while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9') {
            // Raised at the digit after a leading zero: "0" alone reads as 0, while "07" is
            // refused at the 7.
            if (pos_ > start && bytes_[start] == '0') refuse("Invalid UI command id");
            value = value * 10 + static_cast<std::uint64_t>(bytes_[pos_] - '0');
            // Checked after each digit, so the next multiplication starts from at most 4294967295
            // and cannot overflow 64 bits. 4294967296 is refused at its last digit.
            if (value > 0xFFFFFFFFu) refuse("Invalid UI command id");
            ++pos_;
        }
        // No digit was consumed: a minus sign, a quoted number or the end of the input. In "1.5"
        // the reader stops at the point, and the caller's next token check refuses it.
        if (pos_ == start) refuse("Invalid UI command id");
        return static_cast<std::uint32_t>(value);
    }

    bool at_end() {
        skip_whitespace();
        return pos_ == bytes_.size();
    }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Members may come in any order, but each must occur exactly once; the bits in seen keep track of
// that.
UiCommand read_command(StoreReader& reader) {
    enum Member : unsigned { kId = 1, kGeneration = 2, kSession = 4, kCommand = 8 };
    UiCommand command;
    unsigned seen = 0;
    reader.expect('{');
    // The first name is read unconditionally and another must follow each comma, so both an empty
    // object and a trailing comma are refused.
    do {
        const std::string_view key = reader.read_string();
        reader.expect(':');
        Member member;
        if (key == "id") {
            member = kId;
            command.id = reader.read_id();
        } else if (key == "generation") {
            member = kGeneration;
            command.generation = parse_ui_hex64(reader.read_string());
        } else if (key == "session") {
            member = kSession;
            command.session = std::string(reader.read_string());
            // Called for its check alone. The text is kept as written, so uppercase digits pass
            // here but cannot equal the lowercase ui_session later.
            parse_ui_hex64(command.session);
        } else if (key == "command") {
            member = kCommand;
            command.command = std::string(reader.read_string());
        } else {
            refuse("Unknown UI command field");
        }
        if ((seen & member) != 0) refuse("Duplicate UI command field");
        seen |= member;
    } while (reader.take(','));
    reader.expect('}');
    // All four bits make 15; without "session" seen stops at 11. Id 0 is refused because
    // last_command_id starts at 0 and such a command would count as already consumed.
    if (seen != (kId | kGeneration | kSession | kCommand) || command.id == 0)
        refuse("Incomplete/unordered UI command");
    return command;
}

std::vector<UiCommand> read_command_list(StoreReader& reader) {
    std::vector<UiCommand> commands;
    if (reader.take(']')) return commands;
    do {
        // Tested before another command is read: 32 are accepted and a 33rd is refused without
        // being parsed.
        if (commands.size() == kMaxUiCommands) refuse("Too many UI commands");
        UiCommand command = read_command(reader);
        // Strictly rising ids rule out duplicates without a search: 3, 5, 5 fails at the third
        // command.
        if (!commands.empty() && command.id <= commands.back().id)
            refuse("Incomplete/unordered UI command");
        commands.push_back(std::move(command));
    } while (reader.take(','));
    reader.expect(']');
    return commands;
}

}  // namespace

std::uint64_t parse_ui_hex64(std::string_view text) {
    if (text.size() != 16) refuse("Invalid UI session/generation");
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = hex_digit_value(c);
        if (digit < 0) refuse("Invalid UI session/generation");
        // Sixteen digits of four bits fill the 64 bits exactly, so no digit is shifted out.
        // "00000000000000ff" gives 255.
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

std::vector<UiCommand> parse_ui_command_store(std::string_view bytes) {
    if (bytes.size() > kMaxUiStoreBytes) refuse("UI command file exceeds 16 KiB");
    StoreReader reader(bytes);
    reader.expect('{');
    std::vector<UiCommand> commands;
    // An empty object counts as an empty command list; otherwise "commands" must be the one
    // member.
    if (!reader.take('}')) {
        if (reader.read_string() != "commands") refuse("Unknown UI store field");
        reader.expect(':');
        reader.expect('[');
        commands = read_command_list(reader);
        reader.expect('}');
    }
    if (!reader.at_end()) refuse("Trailing UI command bytes");
    return commands;
}

std::vector<UiCommand> read_ui_commands() {
    UiBridgeState& ui = plugin_state().ui_bridge;
    const std::filesystem::path& path = ui.command_file_path;
    if (path.empty()) return {};
    platform::FileKind kind{};
    // A path that cannot be inspected is treated like a missing file: no commands and no error.
    if (platform::file_kind(path, kind) || kind == platform::FileKind::missing) return {};
    if (kind != platform::FileKind::regular) refuse("UI store is not an ordinary file");
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw std::filesystem::filesystem_error("file_size", path, error);
    // The file may still grow before the read. The buffer's extra byte lets that show as 16385
    // bytes, which the parser refuses, instead of as a text that seems to fit.
    if (size > kMaxUiStoreBytes) refuse("UI command store too large");

    // One buffer for the life of the session: an unchanged file costs a read and no allocation.
    ui.read_buffer.resize(kMaxUiStoreBytes + 1);
    std::size_t length = 0;
    const platform::FileRead read = platform::read_file_prefix(path, ui.read_buffer, length);
    if (read == platform::FileRead::not_regular) refuse("UI store is not an ordinary file");
    // The script may be rewriting the file right now; the next poll tries again.
    if (read != platform::FileRead::ok) return {};
    const std::string_view bytes(ui.read_buffer.data(), length);
    // At the start of a session the remembered text is empty, so an empty file returns here; after
    // a successful parse it would differ and be refused by the parser.
    if (bytes == ui.last_store_text) return {};

    std::vector<UiCommand> commands = parse_ui_command_store(bytes);
    // Remembered only after the parse succeeds, so a refused text raises again at each poll until
    // it changes.
    ui.last_store_text.assign(bytes);
    // The file may still list commands handled earlier: with last_command_id 7, ids 6, 7 and 8
    // leave only 8.
    std::erase_if(commands, [&ui](const UiCommand& command) {
        return command.session != ui.ui_session || command.id <= ui.last_command_id;
    });
    return commands;
}

}  // namespace rakoda
