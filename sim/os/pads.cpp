/*
 * Keeps four pad records and a read counter behind one mutex; set_pad replaces a record, and
 * read_pad turns the same record into an XInput answer.
 */
#include "sim/os/pads.h"

#include <array>
#include <mutex>

#include "sim/os/desktop.h"

namespace vornsim::os {
namespace {

struct Pad {
    // PadInput defaults to connected, so the false, which fills its first member, makes a pad
    // start out absent.
    PadInput input{false};
    std::uint32_t packet = 0;
};

struct Pads {
    std::mutex mutex;
    std::array<Pad, 4> pads{};
    std::size_t reads = 0;
};

Pads& pads() {
    static Pads p;
    return p;
}

}  // namespace

void set_pad(std::uint32_t index, const PadInput& input) {
    if (index >= 4) return;
    Pads& p = pads();
    std::lock_guard lock(p.mutex);
    p.pads[index].input = input;
    // Moves on even when the input equals the previous one.
    ++p.pads[index].packet;
}

std::size_t pad_reads() {
    Pads& p = pads();
    std::lock_guard lock(p.mutex);
    return p.reads;
}

PadInput pad(std::uint32_t index) {
    if (index >= 4) return PadInput{false};
    Pads& p = pads();
    std::lock_guard lock(p.mutex);
    return p.pads[index].input;
}

namespace detail {

std::uint32_t read_pad(std::uint32_t user_index, XINPUT_STATE* state) {
    Pads& p = pads();
    std::lock_guard lock(p.mutex);
    // Counted before the checks, so calls with a bad index or null state count too.
    ++p.reads;
    if (user_index >= 4 || state == nullptr) return kErrorBadArguments;
    const Pad& pad = p.pads[user_index];
    // Every error return leaves the caller's state unwritten.
    if (!pad.input.connected) return kErrorDeviceNotConnected;
    state->dwPacketNumber = pad.packet;
    state->Gamepad = XINPUT_GAMEPAD{
        pad.input.buttons, pad.input.left_trigger, pad.input.right_trigger, pad.input.left_x,
        pad.input.left_y,  pad.input.right_x,      pad.input.right_y};
    return 0;
}

void reset_pads() {
    Pads& p = pads();
    std::lock_guard lock(p.mutex);
    p.pads.fill(Pad{});
    p.reads = 0;
}

}  // namespace detail
}  // namespace vornsim::os
