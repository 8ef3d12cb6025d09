#pragma once
// The stand-in vorn host: builds a HostApi whose every field can be set, records log lines,
// holds the registered tick and dispatches natives by hash.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/host/host_abi.h"

namespace vornsim {

struct LogLine {
    std::int32_t level;
    std::string text;
    friend bool operator==(const LogLine&, const LogLine&) = default;
};

struct HostConfig {
    std::uint32_t struct_size = abi::kHostApiSize;
    std::uint16_t api_version = abi::kHostApiVersion;
    std::uint16_t api_revision = 1;
    bool has_log = true;
    bool has_register_tick = true;
    bool has_unregister_tick = true;
    bool has_query_capability = true;
    bool has_invoke_native = true;
    std::int32_t script_tick_result = 0;
    std::uint32_t script_tick_value = 1;
    std::int32_t natives_result = 0;
    std::uint32_t natives_value = 1;
    std::int32_t register_result = 0;
    std::uint64_t handle_to_give = 0x7a11;
    // A host whose callbacks raise: log lines that begin with this text throw once recorded
    // (empty: none do), unregister_tick throws once it has unregistered, and the capability
    // query throws before it answers.
    std::string log_throws_on;
    bool unregister_throws = false;
    bool query_throws = false;
};

// Returns the host's result code; fills frame.result_count and the results.
using NativeHandler = std::function<std::int32_t(abi::NativeCallFrame& frame)>;

class StandInHost {
  public:
    explicit StandInHost(HostConfig config = {});
    StandInHost(const StandInHost&) = delete;
    StandInHost& operator=(const StandInHost&) = delete;

    // The table handed to the plugin; its struct_size says how much of it is valid.
    const abi::HostApi* api() const { return reinterpret_cast<const abi::HostApi*>(table_); }
    // Table fields are fixed at construction; the answers (capabilities, register result) are
    // read live, so a test may change them between calls.
    HostConfig& config() { return config_; }

    void on_native(std::uint64_t hash, NativeHandler handler) {
        natives_[hash] = std::move(handler);
    }
    void off_native(std::uint64_t hash) { natives_.erase(hash); }
    std::size_t native_calls(std::uint64_t hash) const;
    // The most recent native calls, oldest first (at most kRecentFrames).
    std::vector<abi::NativeCallFrame> recent_frames() const;
    const abi::NativeCallFrame& last_frame() const;

    bool tick_registered() const { return tick_ != nullptr; }
    std::uint64_t unregistered_handle() const { return unregistered_handle_; }
    // Runs the registered tick once; false when none is registered.
    bool tick(double elapsed_seconds);

    const std::vector<LogLine>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    // How many lines equal (level, text).
    std::size_t count(std::int32_t level, const std::string& text) const;
    std::size_t count_capability_queries(const std::string& name) const;

  private:
    static void log_cb(void* user, std::int32_t level, const abi::HostStringView* text);
    static std::int32_t register_cb(void* user, abi::TickCallback cb, std::uint64_t context,
                                    std::uint64_t* handle);
    static void unregister_cb(void* user, std::uint64_t handle);
    static std::int32_t query_cb(void* user, const abi::HostStringView* name, std::uint32_t* value);
    static std::int32_t invoke_cb(void* user, std::uint64_t hash, abi::NativeCallFrame* frame);

    void rebuild_table();

    HostConfig config_;
    alignas(8) unsigned char table_[128]{};
    std::vector<LogLine> log_;
    abi::TickCallback tick_ = nullptr;
    std::uint64_t tick_context_ = 0;
    std::uint64_t unregistered_handle_ = 0;
    std::map<std::uint64_t, NativeHandler> natives_;
    std::map<std::uint64_t, std::size_t> native_calls_;
    std::map<std::string, std::size_t> capability_queries_;
    // A ring, so recording a call allocates nothing once the host runs.
    static constexpr std::size_t kRecentFrames = 64;
    std::array<abi::NativeCallFrame, kRecentFrames> frames_{};
    std::size_t frames_recorded_ = 0;
};

}  // namespace vornsim
