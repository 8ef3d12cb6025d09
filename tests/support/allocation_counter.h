#pragma once
// Counts heap allocations made by this process, so a test can show a path allocates nothing.

#include <cstddef>

namespace rakoda::test {

std::size_t allocation_count();

}  // namespace rakoda::test
