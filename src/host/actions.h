#pragma once
// User actions queued for the heavy tick, each tagged with the vehicle selection it was meant for.

#include <cstdint>
#include <string>

namespace rakoda {

struct StanceAction {
    std::uint64_t command_id = 0;
    std::uint64_t generation = 0;
};

struct LoftraAction {
    std::string command;
    std::uint64_t generation = 0;
};

inline constexpr std::size_t kMaxPendingStanceActions = 64;
inline constexpr std::size_t kMaxPendingLoftraActions = 32;

enum class ActionOutcome { stale, done, failed };

}  // namespace rakoda
