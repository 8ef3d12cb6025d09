// Ticks a careless host might send, and natives that answer badly: the plugin keeps running,
// keeps its block consistent and hands over well-formed frames only.

#include <cmath>
#include <limits>
#include <optional>

#include "host_checks.h"
#include "running_plugin.h"

namespace host {
namespace {

void check_hostile_ticks(const Shipment& shipment) {
    RunningPlugin p(shipment);
    int answer = 0;
    // Every native is answered, in turn: with an error, with no results, with a full set of
    // junk results, with a reference to memory nobody owns.
    p.table.natives = [&answer](std::uint64_t, NativeFrame& frame) -> std::int32_t {
        switch (answer++ % 4) {
            case 0:
                return 9;
            case 1:
                frame.result_count = 0;
                return 0;
            case 2:
                frame.result_count = 4;
                for (std::uint64_t& r : frame.results) r = 0xDEADBEEFDEADBEEF;
                return 0;
            default:
                frame.result_count = 2;
                frame.results[0] = 0x10;
                frame.results[1] = 0x20;
                return 0;
        }
    };
    if (!CHECK(p.start() == 0)) return;
    CHECK(p.menu.load_script());
    const double elapsed[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        -1.0,
        0.0,
        1e308,
        std::numeric_limits<double>::denorm_min(),
        2.0,
        1.0 / 60,
    };
    for (int round = 0; round < 40; ++round)
        for (double e : elapsed) CHECK(p.table.tick(e, 0xFFFFFFFFFFFFFFFF));
    CHECK(p.table.native_calls() > 0);
    CHECK(p.table.malformed_frames() == 0);
    const std::optional<BlockCopy> now = p.menu.read();
    CHECK(now && (now->u32(block::kStateFlags) & block::kActive) != 0);
    CHECK(now && (now->u32(block::kStateFlags) & block::kTracked) == 0);
    p.shutdown();
    CHECK(p.table.unregistrations() == 1);
}

void run(const Shipment& shipment) {
    check_hostile_ticks(shipment);
}

}  // namespace

HOST_CHECKS("hostile ticks", run);

}  // namespace host
