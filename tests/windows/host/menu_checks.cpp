// The installed script and the state block read at its stamped address, and a conversation
// through the command file.

#include <cstdio>
#include <optional>

#include "host_checks.h"
#include "running_plugin.h"

namespace host {
namespace {

const char* const kReady = "Ready. F6 opens Rakoda.";
const char* const kUnknown = "Unknown UI command ignored.";

// Lets the plugin poll the command file (it polls every 0.02 s of tick time).
void let_it_poll(RunningPlugin& p) {
    p.run_ticks(3);
}

void check_block_and_conversation(const Shipment& shipment) {
    RunningPlugin p(shipment);
    if (!CHECK(p.start() == 0)) return;
    if (!CHECK(p.menu.load_script())) return;
    const std::optional<BlockCopy> first = p.menu.read();
    if (!CHECK(first.has_value())) return;
    CHECK(first->u32(block::kMagic) == block::kMagicValue);
    CHECK(first->u32(block::kLayoutVersion) == block::kLayoutVersionValue);
    CHECK((first->u32(block::kStateFlags) & block::kActive) != 0);
    CHECK((first->u32(block::kStateFlags) & block::kTracked) == 0);
    CHECK(first->text(block::kSession, 16) == p.menu.session());
    CHECK(first->text(block::kPlate, 8).empty());
    CHECK(first->text(block::kModel, 16) == "0000000000000000");
    CHECK(first->status() == kReady);
    CHECK(first->u32(block::kLastCommandId) == 0);
    // The template's placeholders are gone and the template itself is untouched.
    CHECK(list_files(p.folder.scripts()) == "rakoda.luau\n");

    std::uint32_t last = 0;
    for (int i = 0; i < 40; ++i) {  // more than the file holds: the oldest fall out
        last = p.menu.send(i % 2 ? "status" : "no_such_command");
        let_it_poll(p);
    }
    std::optional<BlockCopy> now = p.menu.read();
    CHECK(now && now->u32(block::kLastCommandId) == last);
    CHECK(now && now->status() == kUnknown);

    // Commands of another session and a malformed file change nothing.
    p.menu.send("ui_open", "0123456789abcdef");
    let_it_poll(p);
    now = p.menu.read();
    CHECK(now && now->u32(block::kLastCommandId) == last);
    p.menu.write_raw("{\"commands\":[{\"id\":007}]}");
    let_it_poll(p);
    now = p.menu.read();
    CHECK(now && now->u32(block::kLastCommandId) == last);
    CHECK(now && now->status() != kUnknown);
    // A good file afterwards is read again.
    last = p.menu.send("status");
    let_it_poll(p);
    now = p.menu.read();
    CHECK(now && now->u32(block::kLastCommandId) == last);

    p.shutdown();
    now = p.menu.read();
    CHECK(now && (now->u32(block::kStateFlags) & block::kActive) == 0);
    CHECK(now && now->u32(block::kMagic) == block::kMagicValue);
}

void run(const Shipment& shipment) {
    check_block_and_conversation(shipment);
}

}  // namespace

HOST_CHECKS("menu script and state block", run);

}  // namespace host
