/*
 * Fills a raw byte table with its size, versions, a user pointer and callbacks, then records what
 * the plugin does through them. Each callback gets the user pointer back and casts it to the
 * HostTable, so the counters, the log and the stored tick live in that one object. A registration
 * must succeed before tick() has anything to call, and an unregistration with the matching handle
 * empties it again.
 */
#include "host_table.h"

#include <cstring>

namespace host {
namespace {

constexpr std::uint64_t kHandle = 0x5eed0042;

template <typename T>
void put(unsigned char* bytes, std::size_t offset, T value) {
    std::memcpy(bytes + offset, &value, sizeof(T));
}

HostTable& self(void* user) {
    return *static_cast<HostTable*>(user);
}

}  // namespace

HostTable::HostTable(TableShape shape) {
    put<std::uint32_t>(bytes_, api::kSize, shape.size);
    put<std::uint16_t>(bytes_, api::kVersion, shape.version);
    put<std::uint16_t>(bytes_, api::kRevision, shape.revision);
    // The table holds this object's own address, so the object must outlive the plugin's use of
    // it.
    put<void*>(bytes_, api::kUserData, this);
    // Without callbacks, their slots keep the zeros that bytes_ starts with.
    if (!shape.callbacks) return;
    put<LogFn>(bytes_, api::kLog, &on_log);
    put<RegisterTickFn>(bytes_, api::kRegisterTick, &on_register);
    put<UnregisterTickFn>(bytes_, api::kUnregisterTick, &on_unregister);
    put<QueryCapabilityFn>(bytes_, api::kQueryCapability, &on_query);
    put<InvokeNativeFn>(bytes_, api::kInvokeNative, &on_invoke);
}

bool HostTable::tick(double elapsed_seconds, std::uint64_t context) {
    if (tick_ == nullptr) return false;
    tick_(context, elapsed_seconds);
    return true;
}

void HostTable::on_log(void* user, std::int32_t level, const TextView* text) {
    self(user).log_.emplace_back(level, std::string(text->data, text->size));
}

std::int32_t HostTable::on_register(void* user, TickFn tick, std::uint64_t context,
                                    std::uint64_t* handle) {
    HostTable& h = self(user);
    ++h.registrations_;
    h.registered_context_ = context;
    // A refusal is still counted and its context kept, but no tick is stored and *handle stays
    // unwritten.
    if (h.register_result != 0) return h.register_result;
    h.tick_ = tick;
    *handle = kHandle;
    return 0;
}

void HostTable::on_unregister(void* user, std::uint64_t handle) {
    HostTable& h = self(user);
    if (handle != kHandle) return;
    ++h.unregistrations_;
    h.tick_ = nullptr;
}

std::int32_t HostTable::on_query(void* user, const TextView* name, std::uint32_t* value) {
    HostTable& h = self(user);
    const std::string capability(name->data, name->size);
    if (capability == "script_tick") {
        *value = h.script_tick_value;
        return h.script_tick_result;
    }
    if (capability == "natives") {
        *value = h.natives_value;
        return 0;
    }
    *value = 0;
    return 1;
}

std::int32_t HostTable::on_invoke(void* user, std::uint64_t hash, void* frame_bytes) {
    HostTable& h = self(user);
    ++h.native_calls_;
    auto* frame = static_cast<NativeFrame*>(frame_bytes);
    // Judged before natives can change the frame: 32 arguments pass, 33 do not, and a frame that
    // breaks several rules counts once.
    if (frame->frame_size != sizeof(NativeFrame) || frame->argument_count > 32 ||
        frame->result_count != 0 || frame->reserved != 0)
        ++h.malformed_frames_;
    if (!h.natives) return 1;
    return h.natives(hash, *frame);
}

}  // namespace host
