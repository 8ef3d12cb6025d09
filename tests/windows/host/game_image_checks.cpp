// The plugin in a process that holds the supported game image: the start-up check finds it, and
// the game routines the plugin calls either fault without handling it (the plugin's step fails,
// the process goes on) or probe memory and handle their own access violation, as game code
// does (the routine keeps its result and the plugin goes on with it).

#include <excpt.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "host_checks.h"
#include "running_plugin.h"
#include "stand_in_image.h"

namespace host {
namespace {

const char* const kVerified =
    "Rakoda native Mod Shop dimension backend: verified; no animation hook";

constexpr std::uint64_t kCharacter[2] = {0x0000C0DE00000011, 0x22};
constexpr std::uint64_t kVehicle[2] = {0x0000CA5500000033, 0x44};
constexpr std::uint32_t kVehicleId = 0x00A1B2C3;

// Never mapped: the first pages of the address space. A variable, so no compiler sees through it.
volatile std::uint32_t* volatile unmapped = reinterpret_cast<volatile std::uint32_t*>(0x40);

// What the routines saw and did.
struct Calls {
    int vehicle_lookups = 0;
    bool ref_seen = false;
    int own_faults = 0;
    int completed_after_own_fault = 0;
    int plate_lookups = 0;
    std::uint32_t plate_id = 0;
};
Calls calls;

// A vehicle object as the game lays it out: the model holder at 0x20 (model at +0x60), the id
// at 0x9C.
alignas(16) unsigned char vehicle_object[0x100];
alignas(16) unsigned char model_holder[0x80];

void note_ref(const std::uint64_t* ref) {
    ++calls.vehicle_lookups;
    calls.ref_seen = ref[0] == kVehicle[0] && ref[1] == kVehicle[1];
}

std::uint64_t faulting_vehicle_lookup(const std::uint64_t* ref) {
    note_ref(ref);
    return *unmapped;  // not handled here
}

void (*volatile probe)(volatile std::uint32_t*) = [](volatile std::uint32_t* at) { (void)*at; };

}  // namespace

// The filter of the probing routine below, named by its unwind data.
extern "C" LONG vehicle_probe_filter(EXCEPTION_POINTERS* info, void*) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    ++calls.own_faults;
    return EXCEPTION_EXECUTE_HANDLER;
}

namespace {

__attribute__((noinline)) std::uint64_t probing_vehicle_lookup(const std::uint64_t* ref) {
    note_ref(ref);
    __try1(vehicle_probe_filter) probe(unmapped);
    __except1;
    ++calls.completed_after_own_fault;
    return reinterpret_cast<std::uint64_t>(vehicle_object);
}

std::uint64_t plate_lookup(std::uint32_t id) {
    ++calls.plate_lookups;
    calls.plate_id = id;
    return 0;  // no plate: the vehicle cannot be tracked, which ends the lookup here
}

void answer_natives(HostTable& table) {
    table.natives = [](std::uint64_t hash, NativeFrame& frame) -> std::int32_t {
        const std::uint64_t* ref = nullptr;
        if (hash == native::kPlayerCharacter) ref = kCharacter;
        if (hash == native::kVehicleOfCharacter && frame.arguments[0] == kCharacter[0] &&
            frame.arguments[1] == kCharacter[1])
            ref = kVehicle;
        if (ref != nullptr) {
            frame.result_count = 2;
            frame.results[0] = ref[0];
            frame.results[1] = ref[1];
            return 0;
        }
        frame.result_count = 1;  // stand-down and the rest: no
        return 0;
    };
}

bool in_log(const HostTable& table, const LogLine& wanted) {
    for (const LogLine& line : table.log())
        if (line == wanted) return true;
    return false;
}

void check_with(const Shipment& shipment, std::uint64_t (*vehicle_lookup)(const std::uint64_t*)) {
    calls = Calls{};
    StandInImage image({vehicle_lookup, &plate_lookup});
    if (!CHECK(image.ready())) return;
    RunningPlugin p(shipment);
    answer_natives(p.table);
    if (!CHECK(p.start() == 0)) return;
    CHECK(in_log(p.table, {2, kVerified}));
    p.run_ticks(90);  // heavy ticks come every half second
    CHECK(calls.vehicle_lookups >= 1);
    CHECK(calls.ref_seen);
    CHECK(p.table.malformed_frames() == 0);
    p.shutdown();
    CHECK(p.table.unregistrations() == 1);
}

void run(const Shipment& shipment) {
    std::memset(vehicle_object, 0, sizeof(vehicle_object));
    const std::uint64_t holder = reinterpret_cast<std::uint64_t>(model_holder);
    const std::uint64_t model = 0x1F2E3D4C;
    std::memcpy(vehicle_object + 0x20, &holder, 8);
    std::memcpy(model_holder + 0x60, &model, 8);
    std::memcpy(vehicle_object + 0x9C, &kVehicleId, 4);

    // The lookup faults: the plugin's step fails there and nothing after it runs.
    check_with(shipment, &faulting_vehicle_lookup);
    CHECK(calls.plate_lookups == 0);

    // The lookup handles its own fault and returns the vehicle: the plugin goes on with it.
    check_with(shipment, &probing_vehicle_lookup);
    CHECK(calls.own_faults >= 1);
    CHECK(calls.completed_after_own_fault == calls.own_faults);
    CHECK(calls.plate_lookups >= 1);
    CHECK(calls.plate_id == kVehicleId);
}

}  // namespace

HOST_CHECKS("game routines that fault", run);

}  // namespace host
