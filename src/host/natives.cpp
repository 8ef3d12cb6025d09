/*
 * Calls game natives by hash through the host and turns the raw result words into bools, integers
 * and entity references. A wrapper fills a fresh Frame, passes it to invoke, and decodes the
 * results only when invoke returns true. The host pointer is read from the plugin state at each
 * call, so without a host the calls fail instead of dereferencing null.
 */
#include "host/natives.h"

#include <initializer_list>
#include <string_view>

#include "host/plugin_state.h"

namespace rakoda {
namespace {

constexpr std::string_view kNativesCapability = "natives";

// The overflow mark sticks: once an append does not fit, later appends are ignored and invoke
// refuses the frame.
struct Frame {
    NativeCallFrame frame{};
    bool overflow = false;

    // The other fields are zeroed by the initialiser, so result_count reads 0 unless the host sets
    // it.
    Frame() { frame.frame_size = kNativeFrameSize; }

    void append(std::initializer_list<std::uint64_t> slots) {
        // The whole list is checked before a slot is written, so no reference is stored by half:
        // with 31 slots used, an EntityRef would need 33, more than 32, and sets the mark.
        if (overflow || frame.argument_count + slots.size() > kMaxNativeArguments) {
            overflow = true;
            return;
        }
        for (std::uint64_t slot : slots) frame.arguments[frame.argument_count++] = slot;
    }
    void append(EntityRef ref) { append({ref.first, ref.second}); }
};

// The capability is asked before every call: the host may withdraw it at any time.
bool invoke(std::uint64_t hash, Frame& f) {
    // The capability check also establishes that the host pointer is not null, which the lines
    // below rely on.
    if (!has_natives_capability() || f.overflow) return false;
    const HostApi* host = plugin_state().host;
    if (host->invoke_native == nullptr) return false;
    return host->invoke_native(host->user_data, hash, &f.frame) == 0;
}

bool low_bool(const NativeCallFrame& f) {
    // Only the low 32 bits decide, so a word of 0x100000000 reads as false.
    return f.result_count >= 1 && static_cast<std::uint32_t>(f.results[0]) != 0;
}

EntityRef result_ref(const NativeCallFrame& f) {
    // A reference needs both words; a single result counts as none.
    if (f.result_count < 2) return {};
    return EntityRef{f.results[0], f.results[1]};
}

}  // namespace

bool has_natives_capability() {
    const HostApi* host = plugin_state().host;
    if (host == nullptr || host->query_capability == nullptr) return false;
    const HostStringView name = to_host_view(kNativesCapability);
    std::uint32_t value = 0;
    return host->query_capability(host->user_data, &name, &value) == 0 && value != 0;
}

bool call_native_void(std::uint64_t hash, EntityRef ref) {
    Frame f;
    f.append(ref);
    return invoke(hash, f);
}

NativeResult<std::int32_t> call_native_int32(std::uint64_t hash, EntityRef ref) {
    Frame f;
    f.append(ref);
    if (!invoke(hash, f)) return {};
    // A call that succeeds without results gives 0 with ok set. The low half is then taken as
    // signed, so 0xFFFFFFFF becomes -1.
    const std::uint32_t low =
        f.frame.result_count >= 1 ? static_cast<std::uint32_t>(f.frame.results[0]) : 0;
    return {true, static_cast<std::int32_t>(low)};
}

NativeResult<bool> call_native_bool(std::uint64_t hash) {
    Frame f;
    if (!invoke(hash, f)) return {};
    return {true, low_bool(f.frame)};
}

NativeResult<bool> call_native_bool(std::uint64_t hash, EntityRef ref) {
    Frame f;
    f.append(ref);
    if (!invoke(hash, f)) return {};
    return {true, low_bool(f.frame)};
}

bool game_asks_stand_down() {
    const NativeResult<bool> answer = call_native_bool(native::kStandDown);
    return answer.ok && answer.value;
}

NativeResult<EntityRef> call_native_ref(std::uint64_t hash) {
    Frame f;
    if (!invoke(hash, f)) return {};
    return {true, result_ref(f.frame)};
}

EntityRef player_character_ref(std::uint32_t player_index) {
    EntityRef ref;
    Frame f;
    f.append({player_index});
    if (invoke(native::kPlayerIndexCharacter, f)) ref = result_ref(f.frame);
    // A failed call and an answer of none both lead here. If the fallback fails too, its default
    // value is again none.
    if (ref.is_none() && player_index == 0) ref = call_native_ref(native::kPlayerCharacter).value;
    return ref;
}

VehicleRef character_vehicle_ref(EntityRef character) {
    if (character.is_none()) return {};
    Frame f;
    f.append(character);
    // This lands in the third slot, after the two words of the reference.
    f.append({0});
    if (!invoke(native::kCharacterVehicle, f)) return {};
    return result_ref(f.frame);
}

}  // namespace rakoda
