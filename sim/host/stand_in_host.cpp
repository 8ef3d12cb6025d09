/*
 * Plays the host side of the plugin interface from settings a test can choose. The constructor
 * builds the function table once, and the plugin then calls back through it into the static
 * callbacks, which recover the object from the user pointer. They record what they were asked
 * before they answer or throw, so the counters and logs also cover failed calls. Registration
 * stores the callback and context that tick() later runs, until a matching unregistration clears
 * them.
 */
#include "sim/host/stand_in_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vornsim {

using abi::HostApi;
using abi::HostStringView;
using abi::NativeCallFrame;

StandInHost::StandInHost(HostConfig config) : config_(config) {
    rebuild_table();
}

void StandInHost::rebuild_table() {
    HostApi api{};
    api.struct_size = config_.struct_size;
    api.api_version = config_.api_version;
    api.api_revision = config_.api_revision;
    // The callbacks cast this pointer back to the host, so the object must stay at one address
    // while the plugin holds the table.
    api.user_data = this;
    api.log = config_.has_log ? &log_cb : nullptr;
    api.register_tick = config_.has_register_tick ? &register_cb : nullptr;
    api.unregister_tick = config_.has_unregister_tick ? &unregister_cb : nullptr;
    api.query_capability = config_.has_query_capability ? &query_cb : nullptr;
    api.invoke_native = config_.has_invoke_native ? &invoke_cb : nullptr;
    std::memset(table_, 0xcd, sizeof(table_));  // whatever a larger table holds beyond 88 bytes
    std::memcpy(table_, &api, sizeof(api));
}

bool StandInHost::tick(double elapsed_seconds) {
    if (tick_ == nullptr) return false;
    tick_(tick_context_, elapsed_seconds);
    return true;
}

std::size_t StandInHost::native_calls(std::uint64_t hash) const {
    const auto it = native_calls_.find(hash);
    return it == native_calls_.end() ? 0 : it->second;
}

std::size_t StandInHost::count(std::int32_t level, const std::string& text) const {
    return static_cast<std::size_t>(std::count(log_.begin(), log_.end(), LogLine{level, text}));
}

std::size_t StandInHost::count_capability_queries(const std::string& name) const {
    const auto it = capability_queries_.find(name);
    return it == capability_queries_.end() ? 0 : it->second;
}

std::vector<NativeCallFrame> StandInHost::recent_frames() const {
    // Once the ring is full this starts at its oldest entry: after 70 calls, 64 are kept and i
    // runs from 6 to 69, reading slots 6 to 63 and then 0 to 5.
    const std::size_t kept = std::min(frames_recorded_, kRecentFrames);
    std::vector<NativeCallFrame> out;
    for (std::size_t i = frames_recorded_ - kept; i < frames_recorded_; ++i)
        out.push_back(frames_[i % kRecentFrames]);
    return out;
}

const NativeCallFrame& StandInHost::last_frame() const {
    // After 65 calls this is slot 0, the one just overwritten. Before the first call it is slot
    // 63, still as initialised.
    return frames_[(frames_recorded_ + kRecentFrames - 1) % kRecentFrames];
}

void StandInHost::log_cb(void* user, std::int32_t level, const HostStringView* text) {
    auto* self = static_cast<StandInHost*>(user);
    self->log_.push_back({level, std::string(text->data, text->size)});
    const std::string& trigger = self->config_.log_throws_on;
    if (!trigger.empty() && self->log_.back().text.starts_with(trigger))
        throw std::runtime_error("host log failed");
}

std::int32_t StandInHost::register_cb(void* user, abi::TickCallback cb, std::uint64_t context,
                                      std::uint64_t* handle) {
    auto* self = static_cast<StandInHost*>(user);
    // A refused registration leaves the stored tick and the caller's handle untouched.
    if (self->config_.register_result != 0) return self->config_.register_result;
    self->tick_ = cb;
    self->tick_context_ = context;
    *handle = self->config_.handle_to_give;
    return 0;
}

void StandInHost::unregister_cb(void* user, std::uint64_t handle) {
    auto* self = static_cast<StandInHost*>(user);
    // A handle that does not match leaves the tick registered, but is still remembered below.
    if (handle == self->config_.handle_to_give) self->tick_ = nullptr;
    self->unregistered_handle_ = handle;
    if (self->config_.unregister_throws) throw std::runtime_error("host unregister failed");
}

std::int32_t StandInHost::query_cb(void* user, const HostStringView* name, std::uint32_t* value) {
    auto* self = static_cast<StandInHost*>(user);
    const std::string capability(name->data, name->size);
    ++self->capability_queries_[capability];
    if (self->config_.query_throws) throw std::runtime_error("host query failed");
    if (capability == "script_tick") {
        *value = self->config_.script_tick_value;
        return self->config_.script_tick_result;
    }
    if (capability == "natives") {
        *value = self->config_.natives_value;
        return self->config_.natives_result;
    }
    *value = 0;
    return 1;
}

std::int32_t StandInHost::invoke_cb(void* user, std::uint64_t hash, NativeCallFrame* frame) {
    auto* self = static_cast<StandInHost*>(user);
    ++self->native_calls_[hash];
    // The copy is taken before the handler runs, so the ring shows the frame as the plugin passed
    // it, without results the handler fills in.
    self->frames_[self->frames_recorded_++ % kRecentFrames] = *frame;
    const auto it = self->natives_.find(hash);
    // A hash with no handler answers 1, though the call has already been counted and recorded.
    if (it == self->natives_.end()) return 1;
    return it->second(*frame);
}

}  // namespace vornsim
