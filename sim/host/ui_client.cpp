/*
 * Acts as the UI script's side of the exchange with the plugin, reading state from shared memory
 * and sending commands through a file. load_script() has to come first, since it takes the block's
 * address and the session from the installed script, and read_state() throws without an address.
 * Each send() reads the state, picks the next id and rewrites the command file with the recent
 * commands, not just the new one. The state block is guarded by a sequence counter, so a read is
 * retried until it yields a consistent copy or runs out of attempts.
 */
#include "sim/host/ui_client.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vornsim {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKeptCommands = 32;
constexpr std::size_t kBlockWords = sizeof(rakoda::UiStateBlock) / 4;

std::uint32_t load_word(std::uint32_t* word, std::memory_order order) {
    // The words can change while they are read; atomic access keeps each load whole and lets the
    // caller choose its ordering.
    return std::atomic_ref<std::uint32_t>(*word).load(order);
}

// The value after `prefix` on the line that starts with it.
std::string stamped_value(const std::string& script, std::string_view prefix) {
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    throw std::runtime_error("installed UI script has no stamp " + std::string(prefix));
}

std::string text_field(const char* field, std::size_t size) {
    // A text that fills its array has no terminator, so the length is bounded by the field's size.
    return std::string(field, strnlen(field, size));
}

}  // namespace

// The counter is odd while a write is in progress and changes with each write. Readings of 6 and 6
// accept the copy; 7 and 7 reject it as mid-write, and 6 and 8 because a write happened in
// between. The address must point to a readable, suitably aligned block.
std::optional<rakoda::UiStateBlock> read_ui_state_block(std::uintptr_t address, int attempts) {
    auto* words = reinterpret_cast<std::uint32_t*>(address);
    std::uint32_t copy[kBlockWords];
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::uint32_t before = load_word(&words[0], std::memory_order_acquire);
        for (std::size_t i = 0; i < kBlockWords; ++i)
            copy[i] = load_word(&words[i], std::memory_order_relaxed);
        // The copy's loads may not move past the second read of the counter.
        std::atomic_thread_fence(std::memory_order_acquire);
        const std::uint32_t after = load_word(&words[0], std::memory_order_relaxed);
        if (before == after && before % 2 == 0) {
            rakoda::UiStateBlock block;
            std::memcpy(&block, copy, sizeof block);
            return block;
        }
    }
    return std::nullopt;
}

std::string ui_generation_hex(const rakoda::UiStateBlock& block) {
    // Sixteen digits and the terminator. Zero padding keeps the halves aligned: high 1 and low
    // 0xab give 00000001000000ab.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%08" PRIx32 "%08" PRIx32, block.generation_high,
                  block.generation_low);
    return digits;
}

std::string describe_ui_state(const rakoda::UiStateBlock& b) {
    std::ostringstream out;
    out << "ui state: sequence " << b.sequence << ", flags " << b.state_flags << ", last command "
        << b.last_command_id << ", generation " << ui_generation_hex(b) << ", session "
        << text_field(b.session, sizeof b.session) << "\n"
        << "  vehicle: model " << text_field(b.model_hex, sizeof b.model_hex) << ", plate '"
        << text_field(b.plate, sizeof b.plate) << "'\n"
        << "  front: height " << b.front_height_mm << " mm, camber " << b.front_camber_tenths
        << "/10 deg, track " << b.front_track_width_mm << " mm, wheel "
        << b.front_wheel_diameter_percent << "% x " << b.front_wheel_width_percent << "%\n"
        << "  rear: height " << b.rear_height_mm << " mm, camber " << b.rear_camber_tenths
        << "/10 deg, track " << b.rear_track_width_mm << " mm, wheel "
        << b.rear_wheel_diameter_percent << "% x " << b.rear_wheel_width_percent << "%\n"
        << "  status: " << text_field(b.status_text, sizeof b.status_text) << "\n";
    return out.str();
}

UiClient::UiClient(fs::path scripts_directory) : scripts_(std::move(scripts_directory)) {}

void UiClient::load_script() {
    std::ifstream file(scripts_ / "rakoda.luau", std::ios::binary);
    if (!file) throw std::runtime_error("no installed UI script");
    const std::string script((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    // Base 16 accepts an optional 0x prefix, and parsing stops at the first character that is not
    // a hex digit.
    address_ = static_cast<std::uintptr_t>(
        std::stoull(stamped_value(script, "local STATE_ADDRESS = "), nullptr, 16));
    std::string session = stamped_value(script, "local SESSION = \"");
    session_ = session.substr(0, session.find('"'));
    // Commands kept from the earlier load must not be sent again under the new session.
    sent_.clear();
    last_id_ = 0;
}

rakoda::UiStateBlock UiClient::read_state() const {
    if (address_ == 0) throw std::runtime_error("UI script stamp not loaded");
    const std::optional<rakoda::UiStateBlock> block = read_ui_state_block(address_);
    if (!block) throw std::runtime_error("UI state block could not be read consistently");
    return *block;
}

std::uint32_t UiClient::send(std::string_view name) {
    const rakoda::UiStateBlock state = read_state();
    // Ids must exceed both the last one the block reports and the last one given here, which the
    // plugin may not have handled yet. With 7 in the block and 9 sent, the next is 10; with 12 in
    // the block, it is 13.
    const std::uint32_t id =
        (state.last_command_id > last_id_ ? state.last_command_id : last_id_) + 1;
    last_id_ = id;
    // The generation is stored with each command, so later rewrites of the file repeat the one it
    // was sent under.
    sent_.push_back(Sent{id, ui_generation_hex(state), std::string(name)});
    while (sent_.size() > kKeptCommands) sent_.pop_front();

    std::string text = "{\"commands\":[";
    for (std::size_t i = 0; i < sent_.size(); ++i) {
        if (i > 0) text += ",";
        text += "{\"id\":" + std::to_string(sent_[i].id) + ",\"generation\":\"" +
                sent_[i].generation + "\",\"session\":\"" + session_ + "\",\"command\":\"" +
                sent_[i].name + "\"}";
    }
    text += "]}";

    // The host replaces the data file whole, so the plugin never sees half of it.
    fs::create_directories(command_file().parent_path());
    const fs::path temporary = command_file().string() + ".writing";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Throwing before the rename leaves the previous command file in place. The new command is
        // already in the list, so the next successful send still carries it.
        if (!out.flush()) throw std::runtime_error("cannot write the UI command file");
    }
    // The inner block has closed the stream by now, and the temporary file sits in the same
    // folder, so the rename need not cross file systems.
    fs::rename(temporary, command_file());
    return id;
}

}  // namespace vornsim
