#pragma once
// One host: the callback table handed to the plugin and what the plugin did through it (log
// lines, tick registration, capability queries, native calls).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host_abi.h"

namespace host {

using LogLine = std::pair<std::int32_t, std::string>;

// Answers a native call: the host's result code, with the frame's results filled.
using NativeAnswer = std::function<std::int32_t(std::uint64_t hash, NativeFrame& frame)>;

struct TableShape {
    std::uint32_t size = api::kMinimumSize;
    std::uint16_t version = 1;
    std::uint16_t revision = 1;
    bool callbacks = true;
};

class HostTable {
  public:
    explicit HostTable(TableShape shape = {});
    HostTable(const HostTable&) = delete;
    HostTable& operator=(const HostTable&) = delete;

    const void* api() const { return bytes_; }

    // Answers, read live at each call.
    std::int32_t script_tick_result = 0;
    std::uint32_t script_tick_value = 1;
    std::uint32_t natives_value = 1;
    std::int32_t register_result = 0;
    NativeAnswer natives;  // empty: every native fails

    const std::vector<LogLine>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    int registrations() const { return registrations_; }
    std::uint64_t registered_context() const { return registered_context_; }
    int unregistrations() const { return unregistrations_; }
    bool has_tick() const { return tick_ != nullptr; }
    // Calls the registered tick; false when none is registered.
    bool tick(double elapsed_seconds, std::uint64_t context = 0);
    // Frames the plugin handed over that broke the frame's own rules.
    int malformed_frames() const { return malformed_frames_; }
    int native_calls() const { return native_calls_; }

  private:
    static void on_log(void* user, std::int32_t level, const TextView* text);
    static std::int32_t on_register(void* user, TickFn tick, std::uint64_t context,
                                    std::uint64_t* handle);
    static void on_unregister(void* user, std::uint64_t handle);
    static std::int32_t on_query(void* user, const TextView* name, std::uint32_t* value);
    static std::int32_t on_invoke(void* user, std::uint64_t hash, void* frame);

    alignas(8) unsigned char bytes_[128]{};
    std::vector<LogLine> log_;
    int registrations_ = 0;
    std::uint64_t registered_context_ = ~0ull;
    int unregistrations_ = 0;
    TickFn tick_ = nullptr;
    int malformed_frames_ = 0;
    int native_calls_ = 0;
};

}  // namespace host
