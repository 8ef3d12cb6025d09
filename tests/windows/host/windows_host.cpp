// The Windows test host: loads the freshly built rakoda.dll from laid-out game folders and plays
// what the Linux stand-in host plays, under Wine in CI (tools/wine-tests.sh).
//   rakoda_windows_host.exe RAKODA_DLL UI_TEMPLATE

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "host_checks.h"

namespace host {
namespace {

struct Group {
    const char* name;
    CheckGroupFn run;
};

std::vector<Group>& groups() {
    static std::vector<Group> all;
    return all;
}

}  // namespace

bool register_host_checks(const char* name, CheckGroupFn run) {
    groups().push_back({name, run});
    return true;
}

}  // namespace host

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::printf("usage: rakoda_windows_host RAKODA_DLL UI_TEMPLATE\n");
        return 2;
    }
    const host::Shipment shipment{argv[1], argv[2]};
    std::vector<host::Group> all = host::groups();
    std::sort(all.begin(), all.end(), [](const host::Group& a, const host::Group& b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    for (const host::Group& group : all) {
        std::printf("== %s\n", group.name);
        std::fflush(stdout);
        // An exception out of a group is a failure of that group; the others still run.
        try {
            group.run(shipment);
        } catch (const std::exception& e) {
            std::printf("FAILED %s: unexpected exception: %s\n", group.name, e.what());
            ++rakoda::wintest::tally().failed;
        } catch (...) {
            std::printf("FAILED %s: unexpected exception\n", group.name);
            ++rakoda::wintest::tally().failed;
        }
    }
    const rakoda::wintest::Tally& counts = rakoda::wintest::tally();
    std::printf("%d passed, %d failed\n", counts.passed, counts.failed);
    return counts.failed == 0 && counts.passed > 0 ? 0 : 1;
}
