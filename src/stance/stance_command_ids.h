#pragma once
// The 36 stance commands: the id is the command's position in this table, the name is what the
// menu sends.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rakoda {

inline constexpr std::array<std::string_view, 36> kStanceCommandNames = {
    "front_height_up",
    "front_height_down",
    "rear_height_up",
    "rear_height_down",
    "front_width_up",
    "front_width_down",
    "rear_width_up",
    "rear_width_down",
    "front_camber_up",
    "front_camber_down",
    "rear_camber_up",
    "rear_camber_down",
    "front_height_reset",
    "front_camber_reset",
    "front_width_reset",
    "rear_height_reset",
    "rear_camber_reset",
    "rear_width_reset",
    "front_diameter_up",
    "front_diameter_down",
    "front_diameter_reset",
    "rear_diameter_up",
    "rear_diameter_down",
    "rear_diameter_reset",
    "front_wheel_width_up",
    "front_wheel_width_down",
    "front_wheel_width_reset",
    "rear_wheel_width_up",
    "rear_wheel_width_down",
    "rear_wheel_width_reset",
    "save",
    "load",
    "reset",
    "erase",
    "capture",
    "status",
};

namespace stance_command {
inline constexpr std::uint64_t kLastAdjustment = 29;
inline constexpr std::uint64_t kSave = 30;
inline constexpr std::uint64_t kLoad = 31;
inline constexpr std::uint64_t kReset = 32;
inline constexpr std::uint64_t kErase = 33;
inline constexpr std::uint64_t kCapture = 34;
inline constexpr std::uint64_t kStatus = 35;
}  // namespace stance_command

// The id of a command name; empty for any other text (names are exact and lowercase).
constexpr std::optional<std::uint64_t> stance_command_id(std::string_view name) {
    for (std::size_t i = 0; i < kStanceCommandNames.size(); ++i)
        if (kStanceCommandNames[i] == name) return i;
    return std::nullopt;
}

}  // namespace rakoda
