#include "menu_client.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace host {
namespace {

// The text after `marker` up to the end of its line.
std::string stamped(const std::string& script, const std::string& marker) {
    const std::size_t at = script.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t start = at + marker.size();
    return script.substr(start, script.find_first_of("\r\n", start) - start);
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
    std::ifstream file(scripts_ / L"rakoda.luau", std::ios::binary);
    if (!file) return false;
    const std::string script((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    // The template takes its stamp as tonumber("0x..."): an unstamped copy gives nil, not an error.
    const std::string address = stamped(script, "local STATE_ADDRESS = tonumber(\"");
    address_text_ = address.substr(0, address.find('"'));
    const std::string quoted = stamped(script, "local SESSION = \"");
    session_ = quoted.substr(0, quoted.find('"'));
    // "0x" and lowercase digits without leading zeros; 16 lowercase digits.
    const std::string digits = address_text_.size() > 2 ? address_text_.substr(2) : "";
    if (address_text_.rfind("0x", 0) != 0 || !all_of(digits, "0123456789abcdef") ||
        digits[0] == '0' || session_.size() != 16 || !all_of(session_, "0123456789abcdef"))
        return false;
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
        if (before == after && before % 2 == 0) return copy;
    }
    return std::nullopt;
}

std::uint32_t MenuClient::send(const std::string& command, const std::string& session) {
    const std::optional<BlockCopy> block = read();
    char generation[17];
    std::snprintf(generation, sizeof(generation), "%016llx",
                  static_cast<unsigned long long>(block ? block->generation() : 0));
    sent_.push_back({next_id_, generation, session.empty() ? session_ : session, command});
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
    std::ofstream file(scripts_ / L".data" / L"rakoda.json", std::ios::binary | std::ios::trunc);
    file << text;
}

}  // namespace host
