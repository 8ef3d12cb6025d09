// Runs the Windows platform code for real (under Wine in CI) and closes with one summary line.

#include <cstdio>
#include <exception>

#include "check.h"

namespace {

// An exception out of a group is a failure of that group; the other groups still run.
void run(const char* name, void (*group)()) {
    try {
        group();
    } catch (const std::exception& e) {
        std::printf("FAILED %s: unexpected exception: %s\n", name, e.what());
        ++rakoda::wintest::tally().failed;
    } catch (...) {
        std::printf("FAILED %s: unexpected exception\n", name);
        ++rakoda::wintest::tally().failed;
    }
}

}  // namespace

int main() {
    using namespace rakoda::wintest;
    run("module and process", &check_module_and_process);
    run("files", &check_files);
    run("store", &check_store);
    run("paths", &check_paths);
    run("fault guard", &check_fault_guard);
    run("fault guard frames", &check_guard_frames);
    run("region walk", &check_region_walk);
    run("reads answered as on Windows", &check_windows_reads);
    run("the game's import slots", &check_game_import_slots);
    run("routine unwind data", &check_routine_unwind_data);
    const Tally& counts = tally();
    std::printf("%d passed, %d failed\n", counts.passed, counts.failed);
    return counts.failed == 0 ? 0 : 1;
}
