/*
 * Recovers an address and a session by comparing the installed script with its template, then uses
 * them to talk to the plugin. load_script() has to succeed first, since read() returns nothing
 * while the address is zero. Reading copies the block straight from memory under a sequence
 * counter, and send() puts the generation from such a copy into each command before rewriting the
 * whole command file.
 */
#include "menu_client.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace host {
namespace {

std::string read_all(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// What stands in `script` where `placeholder` stands in `text`, given what follows it up to the
// next fixed part; `text` and `script` are consumed up to there.
bool take_stamp(std::string_view& text, std::string_view& script, std::string_view placeholder,
                std::string_view next_marker, std::string& stamp) {
    const std::size_t at = text.find(placeholder);
    if (at == std::string_view::npos || script.substr(0, at) != text.substr(0, at)) return false;
    text.remove_prefix(at + placeholder.size());
    script.remove_prefix(at);
    // The fixed text after the placeholder marks where the stamp ends. With template "a=@X@;b=@Y@"
    // and script "a=0x1f;b=cd", the first stamp stops at ";b=" and is "0x1f". If next_marker does
    // not occur, the fixed part is all the remaining template, which is how the last stamp is
    // taken.
    const std::string_view fixed = text.substr(0, text.find(next_marker));
    const std::size_t end = script.find(fixed);
    if (end == std::string_view::npos) return false;
    stamp = std::string(script.substr(0, end));
    script.remove_prefix(end);
    return true;
}

bool all_of(const std::string& text, const char* allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

}  // namespace

std::uint32_t BlockCopy::u32(std::size_t offset) const {
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint64_t BlockCopy::generation() const {
    return static_cast<std::uint64_t>(u32(block::kGenerationHigh)) << 32 |
           u32(block::kGenerationLow);
}

std::string BlockCopy::text(std::size_t offset, std::size_t size) const {
    const char* start = reinterpret_cast<const char*>(bytes + offset);
    std::size_t length = 0;
    while (length < size && start[length] != '\0') ++length;
    return std::string(start, length);
}

bool MenuClient::load_script() {
    const std::string installed = read_all(scripts_ / L"rakoda.luau");
    const std::string ui_template = read_all(template_);
    std::string_view text = ui_template, script = installed;
    // The calls must run in template order, as each one continues from where the previous left
    // both views. The final comparison rejects a script with anything extra at its end.
    if (installed.empty() ||
        !take_stamp(text, script, "@STANCE_ADDRESS@", "@STANCE_SESSION@", address_text_) ||
        !take_stamp(text, script, "@STANCE_SESSION@", "\x01", session_) || script != text)
        return false;
    // "0x" and lowercase digits without leading zeros; 16 lowercase digits.
    const std::string digits = address_text_.size() > 2 ? address_text_.substr(2) : "";
    if (address_text_.rfind("0x", 0) != 0 || !all_of(digits, "0123456789abcdef") ||
        digits[0] == '0' || session_.size() != 16 || !all_of(session_, "0123456789abcdef"))
        return false;
    // Set only after both stamps pass, so a failed load never stores a new address.
    address_ = std::stoull(digits, nullptr, 16);
    return true;
}

std::optional<BlockCopy> MenuClient::read() const {
    if (address_ == 0) return std::nullopt;
    auto* sequence = reinterpret_cast<const std::atomic<std::uint32_t>*>(address_);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::uint32_t before = sequence->load(std::memory_order_acquire);
        BlockCopy copy;
        std::memcpy(copy.bytes, reinterpret_cast<const void*>(address_), sizeof(copy.bytes));
        std::atomic_thread_fence(std::memory_order_acquire);
        const std::uint32_t after = sequence->load(std::memory_order_relaxed);
        // An odd sequence means a write is under way, and a changed one means the copy may mix two
        // states: 6 then 6 is accepted, 6 then 8 or 7 then 7 is tried again.
        if (before == after && before % 2 == 0) return copy;
    }
    return std::nullopt;
}

std::uint32_t MenuClient::send(const std::string& command, const std::string& session) {
    const std::optional<BlockCopy> block = read();
    char generation[17];
    std::snprintf(generation, sizeof(generation), "%016llx",
                  static_cast<unsigned long long>(block ? block->generation() : 0));
    // Each entry keeps the generation seen when it was sent, or sixteen zeros if no consistent
    // copy could be read; later rewrites of the file repeat it unchanged.
    sent_.push_back({next_id_, generation, session.empty() ? session_ : session, command});
    // The 33rd command pushes out the one with id 1.
    if (sent_.size() > 32) sent_.erase(sent_.begin());
    std::string text = "{\"commands\":[";
    for (std::size_t i = 0; i < sent_.size(); ++i) {
        if (i != 0) text += ",";
        text += "{\"id\":" + std::to_string(sent_[i].id) + ",\"generation\":\"" +
                sent_[i].generation + "\",\"session\":\"" + sent_[i].session + "\",\"command\":\"" +
                sent_[i].command + "\"}";
    }
    text += "]}\n";
    write_raw(text);
    return next_id_++;
}

void MenuClient::write_raw(const std::string& text) const {
    // Truncation replaces the earlier contents entirely. The stream creates no folders, so .data
    // must already exist.
    std::ofstream file(scripts_ / L".data" / L"rakoda.json", std::ios::binary | std::ios::trunc);
    file << text;
}

}  // namespace host
