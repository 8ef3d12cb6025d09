// Return codes, the info record, the start-up and shutdown lines, and tables the plugin refuses.

#include <cstring>
#include <string>

#include "host_checks.h"
#include "running_plugin.h"

namespace host {
namespace {

const char* const kLoaded =
    "Rakoda loaded: persistent model+plate height, total track width and camber; shared "
    "handling untouched";
const char* const kNoImage =
    "Rakoda native Mod Shop dimension backend: Supported game image unavailable";
const char* const kNoVehicle = "Rakoda: no four-wheel vehicle with readable model + plate";

std::string info_text(const unsigned char* record, std::size_t offset) {
    // The record holds a pointer and a size, not the characters; the text is copied while the
    // module that filled the record is still loaded.
    TextView view;
    std::memcpy(&view, record + offset, sizeof(view));
    return std::string(view.data, view.size);
}

std::uint32_t info_word(const unsigned char* record, std::size_t offset) {
    std::uint32_t word;
    std::memcpy(&word, record + offset, sizeof(word));
    return word;
}

// Whether `lines` holds each of `wanted` in this order (other lines may come between).
bool in_order(const std::vector<LogLine>& lines, const std::vector<LogLine>& wanted) {
    // Counts the wanted lines matched so far. With A, B wanted, the log A, X, B takes it to 1, 1,
    // 2 and passes; B, A stops at 1 and fails.
    std::size_t next = 0;
    for (const LogLine& line : lines)
        if (next < wanted.size() && line == wanted[next]) ++next;
    return next == wanted.size();
}

void check_start_and_shutdown(const Shipment& shipment) {
    RunningPlugin p(shipment);
    CHECK(p.plugin.loaded());
    // The record starts zeroed; filling it with 0xAA means a field the plugin leaves unwritten
    // cannot pass as a zero or an empty text.
    std::memset(p.info, 0xAA, sizeof(p.info));
    CHECK(p.start() == 0);
    CHECK(info_word(p.info, info::kSize) == 56);
    CHECK(info_word(p.info, info::kAbiVersion) == 0x00010001);
    CHECK(info_text(p.info, info::kName) == "rakoda");
    CHECK(info_text(p.info, info::kVersion) == "0.8.1-alpha.1");
    CHECK(info_text(p.info, info::kAuthor) == "Quillon");
    CHECK(p.table.registrations() == 1);
    CHECK(p.table.registered_context() == 0);
    CHECK(p.table.has_tick());
    // No game in this process: the backend says so and start-up goes on.
    CHECK(in_order(p.table.log(), {{3, kNoImage}, {2, kLoaded}}));
    // in_order accepts further lines after the last match, so this pins the loaded line to the end
    // of the log.
    CHECK(!p.table.log().empty() && p.table.log().back() == LogLine(2, kLoaded));
    for (const LogLine& line : p.table.log()) CHECK(line.second.rfind("Rakoda", 0) == 0);

    p.run_ticks(3);
    // Emptied after the ticks, so that the front line checked below comes from shutdown.
    p.table.clear_log();
    p.shutdown();
    CHECK(p.table.unregistrations() == 1);
    CHECK(!p.table.log().empty() && p.table.log().front() == LogLine(3, kNoVehicle));
    // A second shutdown does nothing.
    p.table.clear_log();
    p.plugin.shutdown(p.table.api());
    CHECK(p.table.log().empty());
    CHECK(p.table.unregistrations() == 1);
}

// The refused calls go straight to p.plugin, which leaves p's own running flag false and its table
// unused until p.start() near the end.
void check_refused_tables(const Shipment& shipment) {
    RunningPlugin p(shipment);
    struct Case {
        const char* name;
        TableShape shape;
        std::int32_t code;
    };
    // The first three cases each move one header value a single step from the accepted 88, 1, 1;
    // the last keeps that header and drops the callbacks, which gives 3 instead of 2.
    const Case cases[] = {
        {"size 87", {87, 1, 1, true}, 2},
        {"version 2", {88, 2, 1, true}, 2},
        {"revision 0", {88, 1, 0, true}, 2},
        {"every callback null", {88, 1, 1, false}, 3},
    };
    CHECK(p.plugin.init(nullptr, p.info) == 1);
    for (const Case& c : cases) {
        HostTable table(c.shape);
        if (!CHECK(p.plugin.init(table.api(), p.info) == c.code)) std::printf("  %s\n", c.name);
        CHECK(table.log().empty() && table.registrations() == 0);
    }
    // The callbacks are present in the next two tables, but a zero value or a failing result is
    // refused with the same 3 as null callbacks.
    HostTable written_zero;
    written_zero.script_tick_value = 0;
    CHECK(p.plugin.init(written_zero.api(), p.info) == 3);
    HostTable query_fails;
    query_fails.script_tick_result = 5;
    CHECK(p.plugin.init(query_fails.api(), p.info) == 3);
    // A missing info record gives 1, like a missing table, even though this table is good.
    CHECK(p.plugin.init(p.table.api(), nullptr) == 1);
    CHECK(p.table.registrations() == 0 && p.table.log().empty());

    HostTable refusing;
    // The host's own code must come back unchanged from init. The log is then cleared, because
    // init may have written to it before the registration failed, and the shutdown after it must
    // stay silent.
    refusing.register_result = 7;
    CHECK(p.plugin.init(refusing.api(), p.info) == 7);
    refusing.clear_log();
    p.plugin.shutdown(refusing.api());
    CHECK(refusing.log().empty());

    // After the refusals a good table still starts the plugin; a second one is refused with 4
    // and its shutdown leaves the first running.
    CHECK(p.start() == 0);
    HostTable second({120, 1, 1, true});  // a larger table is accepted
    CHECK(p.plugin.init(second.api(), p.info) == 4);
    p.plugin.shutdown(second.api());
    CHECK(second.log().empty());
    CHECK(p.table.unregistrations() == 0);
    // A tick that still succeeds shows the first registration survived the second table's
    // shutdown. p is running here, so its destructor shuts the plugin down before unloading it.
    CHECK(p.table.tick(1.0 / 60));
}

// Each check owns its RunningPlugin, so the first has shut down and released the module before the
// second loads it.
void run(const Shipment& shipment) {
    check_start_and_shutdown(shipment);
    check_refused_tables(shipment);
}

}  // namespace

HOST_CHECKS("start-up and shutdown", run);

}  // namespace host
