#pragma once
// The stand-in host's table handed to plugin code linked into the test: the same bytes, declared
// once by the host and once by the plugin, as across the real entry points.

#include "host/host_api.h"
#include "sim/host/stand_in_host.h"

namespace rakoda::test {

inline const HostApi* plugin_api(const vornsim::StandInHost& host) {
    return reinterpret_cast<const HostApi*>(host.api());
}

}  // namespace rakoda::test
