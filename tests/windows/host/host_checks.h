#pragma once
// The groups of checks the test host runs, one file each. A file adds its group with
// HOST_CHECKS("name", function); the host runs every group in name order and closes with
// "N passed, M failed" (check.h).

#include "check.h"
#include "game_folder.h"

namespace host {

using CheckGroupFn = void (*)(const Shipment& shipment);

bool register_host_checks(const char* name, CheckGroupFn run);

}  // namespace host

#define HOST_CHECKS_JOIN2(a, b) a##b
#define HOST_CHECKS_JOIN(a, b) HOST_CHECKS_JOIN2(a, b)
#define HOST_CHECKS(name, function)                                               \
    [[maybe_unused]] static const bool HOST_CHECKS_JOIN(host_checks_, __LINE__) = \
        ::host::register_host_checks(name, &function)
