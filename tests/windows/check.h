#pragma once
// Plain checks for the Windows test program (no test framework builds for mingw here). A failed
// check prints its file, line and expression; the program closes with "N passed, M failed".

#include <cstdio>

namespace rakoda::wintest {

struct Tally {
    int passed = 0;
    int failed = 0;
};

inline Tally& tally() {
    static Tally counts;
    return counts;
}

inline bool record(bool ok, const char* file, int line, const char* expression) {
    if (ok) {
        ++tally().passed;
    } else {
        ++tally().failed;
        std::printf("FAILED %s:%d: %s\n", file, line, expression);
    }
    return ok;
}

// A check that cannot run here, said so instead of counted.
inline void skip(const char* what, const char* why) {
    std::printf("skipped: %s (%s)\n", what, why);
}

}  // namespace rakoda::wintest

#define CHECK(expression) \
    ::rakoda::wintest::record(static_cast<bool>(expression), __FILE__, __LINE__, #expression)

// The groups of checks, one file each.
namespace rakoda::wintest {
void check_module_and_process();
void check_files();
void check_store();
void check_paths();
void check_fault_guard();
void check_guard_frames();
void check_region_walk();
void check_windows_reads();
void check_game_import_slots();
void check_routine_unwind_data();
}  // namespace rakoda::wintest
