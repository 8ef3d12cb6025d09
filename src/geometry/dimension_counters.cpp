/*
 * Keeps one set of counters, reached by reference for counting, by copy for reading, and zeroed on
 * reset.
 */
#include "geometry/dimension_counters.h"

namespace rakoda {
namespace {
DimensionCounters g_counters;
}

DimensionCounters& dimension_counters() {
    return g_counters;
}
DimensionCounters snapshot_dimension_counters() {
    return g_counters;
}
void reset_dimension_counters() {
    g_counters = DimensionCounters{};
}

}  // namespace rakoda
